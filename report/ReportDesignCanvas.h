#pragma once
// The designer's page: the paper with its margins, the bands as they print (names in a
// gutter on the left), their items with the place holders as written, and the selection.
// Mouse: click selects, drag moves, the corner handle resizes. Keys: arrows move by the grid,
// Shift with the arrows resizes, Delete removes. Every change goes to the model.

#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QWidget>

class QPainter;
class ReportDesignModel;
struct ReportItem;

class ReportDesignCanvas : public QWidget
{
    Q_OBJECT
public:
    explicit ReportDesignCanvas(ReportDesignModel *model, QWidget *parent = nullptr);

    /// Screen pixels per millimetre.
    double zoom() const { return m_zoom; }
    void setZoom(double pixelsPerMm);

    /// The page rectangle in widget pixels.
    QRectF pageRect() const;
    /// A rectangle of band millimetres in widget pixels.
    QRectF toPixels(int band, const QRectF &mm) const;
    /// Which band and item lie under a widget point (item -1: the band only; band -1: none).
    void hitTest(const QPointF &pos, int *band, int *item) const;

    QSize sizeHint() const override;

    /// Draws an item of the template where the page shows it, as it prints (the engine's own
    /// drawing), without the canvas's marks and selection.
    void paintItem(QPainter &painter, int band, int item) const;

    /// Chinese names for fields and variables by their lower-case names ("f_spbm": 商品编码),
    /// shown on the page in place of the place holders' code names.
    void setCaptions(const QHash<QString, QString> &captions);
    /// A text item's text as the page shows it: "[Cdsprint."f_spbm"]" as "[商品编码]".
    QString shownText(const QString &text) const;
    /// A band's name as the gutter shows it: a band named after its type by the type's
    /// Chinese name, any other by its own.
    static QString shownBandName(const QString &name, int type);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRectF handleRect(const QRectF &itemPixels) const;
    QRectF bandPixels(int band) const;
    /// The item, moved where a drag under way would put it.
    ReportItem shownItem(int band, int item) const;
    void paintPaper(QPainter &painter) const;
    void paintBand(QPainter &painter, int band) const;
    void paintBandLabel(QPainter &painter, int band) const;
    /// What the page shows of an item but does not print: outlines of texts without a frame
    /// and of lines without a pen, a missing picture's place.
    void paintItemMarks(QPainter &painter, int band, int item) const;
    void paintSelection(QPainter &painter, int band) const;
    void updateSize();

    ReportDesignModel *m_model;
    QHash<QString, QString> m_captions;
    double m_zoom = 3.0;
    static constexpr int kGutter = 120; // px for the band names
    static constexpr int kBorder = 12;

    enum class Drag { None, Move, Resize };
    Drag m_drag = Drag::None;
    QPointF m_pressPos;
    QRectF m_pressBox; ///< the item's box (mm) when the drag began
    QRectF m_dragBox;  ///< where it would land now (mm), drawn while dragging
};
