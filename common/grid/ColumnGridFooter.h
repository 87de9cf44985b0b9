#pragma once
// The footer row of a grid: a strip under the table that does not scroll vertically and
// follows the table's columns horizontally.

#include <QColor>
#include <QWidget>

class QFont;

class ColumnGridModel;
class QTableView;

/// Paints a footer text per column aligned with the view's columns: the model's footer
/// texts (the column sums) for the column grid, or what a subclass's text() gives.
class ColumnGridFooter : public QWidget
{
    Q_OBJECT
public:
    ColumnGridFooter(ColumnGridModel *model, QTableView *view, QWidget *parent);

    int colour() const { return m_colour; }
    void setColour(int c);
    void setLineColour(int c);
    /// t as it fits in width, in *used (font or a smaller one), or "###": never cut off.
    static QString fitText(const QFont &font, const QString &t, int width, QFont *used);
    /// The text shown under column col.
    virtual QString text(int col) const;
    /// The strip's rectangle of a column, in the strip's coordinates (empty when hidden).
    QRect columnRect(int col) const;
    /// Where column col's text is drawn: its cell, or, for a left-aligned text too long for
    /// it, that cell and the empty cells right of it that the text needs.
    QRect textRect(int col) const;

protected:
    /// A footer over another model of view: text() and textAlignment() say what it shows.
    ColumnGridFooter(QTableView *view, QWidget *parent);
    /// How column col's text sits in its cell, sideways.
    virtual Qt::Alignment textAlignment(int col) const;
    /// The texts' colour; an invalid colour takes the palette's window text.
    void setTextColour(const QColor &c) { m_textColour = c; }

    void paintEvent(QPaintEvent *event) override;

private:
    int columnCount() const;

    ColumnGridModel *m_model = nullptr;
    QTableView *m_view;
    int m_colour;
    int m_lineColour;
    QColor m_textColour;
};
