#pragma once
// The editing state of the report designer, apart from any drawing: the template being
// edited, the selected band and item, the snap grid and the undo stack. Every change goes
// through the stack as a before/after pair of the whole template, so undo and redo give
// back exactly what was there.

#include "ReportTemplate.h"

#include <QObject>
#include <QUndoStack>

#include <functional>

class ReportDesignModel : public QObject
{
    Q_OBJECT
public:
    explicit ReportDesignModel(QObject *parent = nullptr);

    /// Starts editing t: no selection, an empty undo history.
    void setTemplate(const ReportTemplate &t);
    const ReportTemplate &reportTemplate() const { return m_template; }
    QUndoStack *undoStack() { return &m_undo; }

    /// The snap grid in millimetres; positions and sizes set by moving and resizing land on
    /// it while snapping is on.
    double gridSize() const { return m_grid; }
    void setGridSize(double mm);
    bool snapToGrid() const { return m_snap; }
    void setSnapToGrid(bool on) { m_snap = on; }
    double snap(double mm) const;

    // Selection: a band alone (item -1), an item of a band, or nothing (band -1).
    int selectedBand() const { return m_band; }
    int selectedItem() const { return m_item; }
    void select(int band, int item = -1);
    /// The selected item, or nullptr.
    const ReportItem *currentItem() const;
    const ReportBand *currentBand() const;

    /// Top of a band in the designer, millimetres from the paper's top edge: the bands follow
    /// each other from the top margin; the page footer sits on the bottom margin as printed.
    double bandTop(int band) const;
    /// The box an item takes in its band (a line's bounding box).
    static QRectF itemBox(const ReportItem &it);

    // Edits; each is one undo step and answers false when it changes nothing.
    /// Moves the selected item by whole grid steps (dx, dy in steps; arrow keys).
    bool nudgeSelected(int dx, int dy);
    /// Grows or shrinks the selected item by whole grid steps (Shift with the arrow keys).
    bool resizeSelected(int dw, int dh);
    /// Puts an item's box at rect (band millimetres), snapped; for the mouse.
    bool setItemBox(int band, int item, const QRectF &rect);
    /// Adds an item to a band and selects it; moved right along the grid while another item
    /// starts at the same spot.
    bool addItem(int band, ReportItem item, const QString &what);
    /// Adds a text item holding text (a place holder from the field list) to band.
    bool addText(int band, const QString &text);
    bool removeSelected();
    /// Changes the selected item through edit.
    bool editSelected(const std::function<void(ReportItem &)> &edit, const QString &what);
    bool setBandHeight(int band, double mm);
    bool setPage(const ReportPageSetup &page);
    /// Adds a band of a type the template lacks, in the printing order of the types.
    bool addBand(ReportBandType type, const QString &dataset = QString());
    /// Replaces the whole template as one step (the other edits come here).
    bool change(const ReportTemplate &after, const QString &what, int band, int item);

    /// Sets the state an undo command restores.
    void restore(const ReportTemplate &t, int band, int item);

Q_SIGNALS:
    /// The template changed (an edit, undo or redo).
    void changed();
    void selectionChanged();

private:
    ReportTemplate m_template;
    int m_band = -1;
    int m_item = -1;
    double m_grid = 1.0;
    bool m_snap = true;
    QUndoStack m_undo;
};
