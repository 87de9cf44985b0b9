#pragma once
// The form both column choosers share: a check-box list of columns, a green line and the
// four buttons. Ticking all or none never ends it; "确  定(&O)" is the chooser's own.

#include <QDialog>

class QCheckBox;
class TFlatButton;
class TListView;
class TShape;

class TChooserForm : public QDialog
{
    Q_OBJECT
public:
    /// shapeName names the line under the list as the chooser's design does.
    TChooserForm(QWidget *parent, const QString &name, const QString &shapeName);

    void btnAllClick() { tickAll(true); }
    void btnnoClick() { tickAll(false); }
    virtual void btnokClick() = 0;

    /// A screen's own switch under the list: the form grows by a row for it and the
    /// buttons move down. The caller reads it after the dialog ends.
    QCheckBox *addOptionBox(const QString &caption, const QString &name);

    TListView *ltvChoose;
    TFlatButton *btnAll;
    TFlatButton *btnno;
    TFlatButton *btnok;
    TFlatButton *btncancel;

protected:
    /// The line under the list.
    TShape *line() const { return m_line; }
    /// Each item remembers its grid column in this role.
    static constexpr int kColumnRole = Qt::UserRole;

private:
    void tickAll(bool on);
    TShape *m_line;
};
