#pragma once
// The host's colour scheme from section "ColorOption" of the configuration file.

#include <QString>

class QWidget;

struct TColourOptions
{
    int Style = 1;
    int BackColour = 15528176;
    int LineColour = 12349763;
    int TitleColour = 12349763;
    int MenuColour = 12349763;
};

/// Reads the five colour keys; a value that is not a whole number throws ModuleError.
void ReadColourOptions(TColourOptions &options);

/// Recolours a form and the controls it holds by their class; does nothing when the theme
/// is off. A value that is not a whole number throws ModuleError before anything changes.
void ApplyColourTheme(QWidget *form);

/// Converts a configuration value to a colour; throws ModuleError when it is not a whole
/// number.
int ColourValue(const QString &text);
