/*
 * Keeps one column's settings and tells its owning model what kind of change happened, so the
 * view, footer and chooser can follow. Each setter stores a value only when it differs from the
 * current one, then reports a header change, a cell-look change, or a settings change through
 * changed(). A column with no owner just keeps its values. StripHeaderMarkup turns a marked-up
 * header into the plain key and caption.
 */
#include "ColumnGridColumn.h"

#include "ColumnGridModel.h"

TGridColumn::TGridColumn(ColumnGridModel *owner, int index)
    : m_owner(owner)
    , m_index(index)
{
}

// Width, visibility, read-only and fixed changes all pass through here to columnSettingsChanged.
void TGridColumn::changed()
{
    if (m_owner)
        m_owner->columnSettingsChanged(m_index);
}

void TGridColumn::setHeader(const QString &text)
{
    if (m_header == text)
        return;
    m_header = text;
    if (m_owner)
        m_owner->headerChanged(m_index);
}

void TGridColumn::setAlignment(Qt::Alignment a)
{
    if (m_alignment == a)
        return;
    m_alignment = a;
    if (m_owner)
        m_owner->cellLookChanged(m_index);
}

// A width of 0 is accepted and stored.
void TGridColumn::setWidth(int w)
{
    // A negative width would fold the column onto its neighbour; keep the old one.
    if (w < 0 || m_width == w)
        return;
    m_width = w;
    changed();
}

void TGridColumn::setVisible(bool v)
{
    if (m_visible == v)
        return;
    m_visible = v;
    changed();
}

void TGridColumn::setReadOnly(bool r)
{
    if (m_readOnly == r)
        return;
    m_readOnly = r;
    changed();
}

// Fixed touches both settings and cell look, so the model hears both, settings first.
void TGridColumn::setFixed(bool f)
{
    if (m_fixed == f)
        return;
    m_fixed = f;
    changed();
    if (m_owner)
        m_owner->cellLookChanged(m_index);
}

void TGridColumn::setColour(int c)
{
    if (m_colour == c)
        return;
    m_colour = c;
    if (m_owner)
        m_owner->cellLookChanged(m_index);
}

// The flag is stored even when unchanged, and clearing it does not show the column again.
void TGridColumn::setHiddenFromStart(bool h)
{
    m_hiddenFromStart = h;
    if (h)
        setVisible(false);
}

// Example: "<b>Qty</b>" has no "><"; the first ">" is at 2, leaving "Qty</b>", then the cut before
// "<" gives "Qty". A header without ">" comes back whole.
QString StripHeaderMarkup(const QString &header)
{
    QString text = header;
    text.remove(QStringLiteral("><"));
    const qsizetype open = text.indexOf(QLatin1Char('>'));
    if (open >= 0) {
        text = text.mid(open + 1);
        const qsizetype close = text.indexOf(QLatin1Char('<'));
        if (close >= 0)
            text = text.left(close);
    }
    return text;
}
