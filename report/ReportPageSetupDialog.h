#pragma once
// The preview's page set-up: paper, orientation and margins of the report's pages.

#include "ReportTemplate.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QDoubleSpinBox;
class QRadioButton;

class ReportPageSetupDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ReportPageSetupDialog(const ReportPageSetup &setup, QWidget *parent = nullptr);

    ReportPageSetup setup() const;

    /// Runs the dialog through the prompt seam; nullopt when cancelled.
    static std::optional<ReportPageSetup> ask(QWidget *parent, const ReportPageSetup &setup);

    QComboBox *cmbPaper = nullptr;
    QRadioButton *rbPortrait = nullptr;
    QRadioButton *rbLandscape = nullptr;
    QDoubleSpinBox *spnLeft = nullptr;
    QDoubleSpinBox *spnTop = nullptr;
    QDoubleSpinBox *spnRight = nullptr;
    QDoubleSpinBox *spnBottom = nullptr;

private:
    QSizeF m_custom; // the report's own paper when it is none of the listed ones
};
