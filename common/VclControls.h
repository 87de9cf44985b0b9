#pragma once
// Small Qt stand-ins for the panel, label and flat controls the screens are built from, all
// at once, with the module's fonts: for a screen that uses many of them. Their class names
// are the ones the colour themes match on.

#include "ModuleFont.h"
#include "VclAnimate.h"
#include "VclFlatControls.h"
#include "VclPanels.h"
#include "VclToolBar.h"
