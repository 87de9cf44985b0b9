#pragma once
// The report designer: the page with its bands and items (ReportDesignCanvas), the fields
// of the bound dataset and the report variables to add from, a property panel for the
// selected item, its band and the page, undo and redo, and a live preview of the current
// data printed with the template as it is being edited. Storing is left to the caller
// through a save handler, so the designer knows nothing of where templates live.

#include "ReportDesignModel.h"
#include "ReportEngine.h"

#include <QDialog>
#include <QHash>
#include <QKeySequence>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class ReportDesignCanvas;

class ReportDesigner : public QDialog
{
    Q_OBJECT
public:
    explicit ReportDesigner(QWidget *parent = nullptr);

    /// Opens stored definition bytes. When they do not load, the designer opens an empty page
    /// (a page header, a data band over dataset and a page footer, no items), shows why in a
    /// message box and in its status line, and answers false.
    bool openDefinition(const QByteArray &bytes, const QString &dataset);
    /// The name the template is stored under (the host's template name).
    void setTemplateName(const QString &name);
    QString templateName() const { return m_name; }
    /// Names already in the store: saving as one of them asks before replacing it.
    void setExistingNames(const QStringList &names) { m_existing = names; }

    /// The fields offered in the list, as [dataset."field"].
    void setDataFields(const QString &dataset, const QStringList &fields);
    /// The report variables offered in the list, as [name].
    void setVariables(const QStringList &names);
    /// Chinese names of fields and variables by lower-case name, for the list ("商品编码
    /// (f_spbm)") and the page; templates keep the code names.
    void setCaptions(const QHash<QString, QString> &captions);
    /// The engine, with its data and variables, that the live preview prints through.
    void setLiveEngine(const TReportEngine &engine);

    /// Stores the definition under a name; true when stored (the handler shows its own
    /// faults).
    using SaveHandler = std::function<bool(const QString &name, const QByteArray &definition)>;
    void setSaveHandler(SaveHandler handler) { m_saveHandler = std::move(handler); }
    /// Non-empty: saving is not offered, and why is shown in the status line.
    void setSaveRefusal(const QString &why);

    ReportDesignModel *model() { return &m_model; }
    ReportDesignCanvas *canvas() const { return m_canvas; }
    /// The definition as it stands, in its stored form.
    QByteArray definition() const { return m_model.reportTemplate().toJson(); }
    /// True once the template was stored in this session.
    bool wasSaved() const { return m_saved; }
    /// Page 1 of the live preview, or a null image when it could not be printed.
    QImage livePreview() const { return m_liveImage; }
    QString livePreviewError() const { return m_liveError; }

    bool save();
    bool saveAs();

protected:
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildToolBar(QVBoxLayout *layout);
    QAction *addToolAction(QToolBar *bar, const char *name, const QString &text,
                           const QKeySequence &key = {});
    void addEditActions(QToolBar *bar);
    void addItemActions(QToolBar *bar);
    /// Adds a new line, box or picture (the picture asks for its file) to the chosen band.
    void addShape(ReportItem::Kind kind);
    QToolButton *buildBandButton();
    void addGridControls(QToolBar *bar);
    QWidget *buildFieldPanel();
    QWidget *buildPropertyPanel();
    QGroupBox *buildItemGroup();
    QGroupBox *buildBandGroup();
    QGroupBox *buildPageGroup();
    QWidget *makePropertyWidget(int index);
    void refreshProperties();
    void refreshLivePreview();
    void refreshTitle();
    void addFromList(QTreeWidgetItem *item);
    void addPicture();
    bool store(const QString &name);
    void setStatus(const QString &text, bool fault);
    int targetBand(bool field) const;
    void editItem(const QString &what, const std::function<void(ReportItem &)> &edit);
    void applyGeometry();
    void applyPage();
    void applyZoom();
    void showLivePreview();

    ReportDesignModel m_model;
    ReportDesignCanvas *m_canvas = nullptr;
    QScrollArea *m_canvasArea = nullptr;
    QString m_name;
    QStringList m_existing;
    QString m_dataset;
    QStringList m_fields;
    QStringList m_variables;
    QHash<QString, QString> m_captions;
    /// A field's or variable's entry in the list: its Chinese name and its code name.
    QString listed(const QString &name) const;
    TReportEngine m_live;
    bool m_hasLive = false;
    QImage m_liveImage;
    QString m_liveError;
    SaveHandler m_saveHandler;
    QString m_refusal;
    QString m_loadError;
    bool m_saved = false;

    // Tool bar
    QAction *m_actSave = nullptr;
    QAction *m_actSaveAs = nullptr;
    QAction *m_actUndo = nullptr;
    QAction *m_actRedo = nullptr;

    // Field list and live preview
    QTreeWidget *m_list = nullptr;
    QLabel *m_livePreview = nullptr;
    QComboBox *m_zoom = nullptr;

    // Properties
    QGroupBox *m_itemBox = nullptr;
    /// The selected item's property widgets, one for each row of the property table.
    QList<QWidget *> m_itemWidgets;
    QPushButton *m_picture = nullptr;
    QGroupBox *m_bandBox = nullptr;
    QLabel *m_bandName = nullptr;
    QDoubleSpinBox *m_bandHeight = nullptr;
    QCheckBox *m_bandVisible = nullptr;
    QComboBox *m_paper = nullptr;
    QComboBox *m_orientation = nullptr;
    QDoubleSpinBox *m_margin[4] = {};
    QLabel *m_status = nullptr;
};
