#pragma once
// One column of the bill screens' column grid: header, look and editing settings.

#include <QString>
#include <Qt>

class ColumnGridModel;

/// A column of a TAdvColumnGrid. Columns are created and owned by the grid's model; every
/// setter tells the model so that the view, the footer and the chooser follow at once.
class TGridColumn
{
public:
    /// Design width of a new column, in pixels.
    static constexpr int kDefaultWidth = 64;
    /// Colour value meaning "use the grid's colour".
    static constexpr int kNoColour = -1;

    int index() const { return m_index; }

    QString header() const { return m_header; }
    void setHeader(const QString &text);
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment a);
    int width() const { return m_width; }
    void setWidth(int w);
    bool visible() const { return m_visible; }
    void setVisible(bool v);
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool r);
    bool fixed() const { return m_fixed; }
    void setFixed(bool f);
    /// Columns with a tag other than 0 are not offered by the column chooser.
    int tag() const { return m_tag; }
    void setTag(int t) { m_tag = t; }
    /// Background of the column's cells (ColorRef), kNoColour for the grid's colour.
    int colour() const { return m_colour; }
    void setColour(int c);
    /// A column hidden by design (a code the user never sees): the saved layout cannot show
    /// it again. Setting the flag also hides the column.
    bool hiddenFromStart() const { return m_hiddenFromStart; }
    void setHiddenFromStart(bool h);

private:
    friend class ColumnGridModel;
    TGridColumn(ColumnGridModel *owner, int index);
    void changed();

    ColumnGridModel *m_owner;
    int m_index;
    QString m_header;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    int m_width = kDefaultWidth;
    bool m_visible = true;
    bool m_readOnly = false;
    bool m_fixed = false;
    int m_tag = 0;
    int m_colour = kNoColour;
    bool m_hiddenFromStart = false;
};

/// A header text without its markup tags: every "><" is cut out first, then only the text
/// after the first ">" is kept, and of that only the part before the next "<". The result
/// is the column's key in the saved layout and its caption in the chooser.
QString StripHeaderMarkup(const QString &header);
