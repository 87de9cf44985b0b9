#pragma once
// The condition builder of the detail query: the user lists field expressions joined by
// "并且"/"或者", and the dialog turns them into a WHERE condition (query mode) or a filter
// expression for the in-memory result (filter mode).

#include "QueryCondition.h"

#include <QDialog>

class QAction;
class QGroupBox;
class QMenu;
class QPlainTextEdit;
class QTreeWidget;
class TFlatButton;
class TFlatComboBox;
class TFlatEdit;
class TLabel;
class TShape;

/// Create it with CreateForQuery or CreateForFilter, set DataSet, show it modally (ExecModal).
/// Result 1 (OK) comes only from btnOK, after the text is generated; every other way out
/// gives 2 (Cancel). On OK read SqlText() (trim it), Conditions() to keep for the next call
/// and, in filter mode, ExcludeFilter and ExcludeField. The caller deletes the dialog.
class TFrmQuerySet : public QDialog
{
    Q_OBJECT
public:
    /// Query mode: btnOK "查  询(&O)"; fieldMap is split at ";" into "name=expression"
    /// entries; every field is offered only when visible.
    static TFrmQuerySet *CreateForQuery(const QString &caption, const QString &aliases,
                                        const QString &helpText, const QList<ConditionRow> &items,
                                        const QString &fieldMap, QWidget *parent = nullptr);
    /// Filter mode: btnOK "过  滤(&O)", no field map; visibleOnly chooses the fields offered.
    static TFrmQuerySet *CreateForFilter(const QString &caption, const QString &aliases,
                                         const QString &helpText, const QList<ConditionRow> &items,
                                         bool visibleOnly, QWidget *parent = nullptr);

    /// The expression list as the dialog holds it now.
    const QList<ConditionRow> &Conditions() const { return m_rows; }
    /// The generated condition text (memSQL's only line).
    QString SqlText() const;

    /// Fills cbxField from DataSet (runs when shown); nothing is preselected.
    void FormShow();
    /// Generates the condition into memSQL; returns it.
    QString GenerateCondition();

    void btnAddLogicClick();
    void btnModifyOKClick();
    void btnModifyCancelClick();
    void btnClearLogicClick();
    void btnOKClick();
    void btnHelpClick();
    void btnExitClick();
    void ModifyFieldClick();
    void SetRelationClick(const QString &word);
    void DeleteClick();
    /// Enables the two modify items by the kind of the selected row.
    void pmnuSetFieldPopup();
    /// Alt+F2: the generated text in an input dialog, for checking.
    void ShowTestInfo();

    // State, named as the callers know it.
    QString Aliases;
    QString HelpText;
    QStringList FieldMap;
    bool VisibleOnly = true;
    bool FilterMode = false;
    /// Stands in for the caller's dataset: its fields in order.
    QList<QueryField> DataSet;
    int LastRelation = 0;
    QString ExcludeFilter;
    QString ExcludeField;

    QGroupBox *gbxGoodsInfo;
    TLabel *lblField;
    TLabel *lblFactor;
    TLabel *lblValue;
    TFlatComboBox *cbxField;
    TFlatComboBox *cbxFactor;
    TFlatEdit *editValue;
    TFlatButton *btnAddLogic;
    TFlatButton *btnModifyOK;
    TFlatButton *btnModifyCancel;
    TFlatButton *btnClearLogic;
    TFlatButton *btnOK;
    TFlatButton *btnHelp;
    TFlatButton *btnExit;
    QTreeWidget *lvwLogic;
    TShape *kelShapeList;
    TShape *kelShapevalue;
    TShape *kelShapeLine;
    QPlainTextEdit *memSQL;
    QMenu *pmnuSetField;
    QAction *mnuAddField;
    QAction *mnuModifyField;
    QAction *mnuModifyLogic;
    QAction *mnuLogicOr;
    QAction *mnuLogicAnd;
    QAction *mnuDeleteField;

public Q_SLOTS:
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    explicit TFrmQuerySet(QWidget *parent);
    void buildEntryRow();
    void buildEditButtons();
    void buildLogicList();
    void buildMenu();
    void wireSignals();
    void init(const QString &caption, const QString &aliases, const QString &helpText,
              const QList<ConditionRow> &items);
    void refreshList(int selectRow = -1);
    int selectedRow() const;
    void setModifying(bool on);
    /// Checks the boxes before they become a row; shows the message and answers false.
    bool boxesUsable();
    void addExpression();

    QList<ConditionRow> m_rows;
};
