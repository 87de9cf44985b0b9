#pragma once
// The busy hint: a small stay-on-top window with an animation and a text, shown around a
// long host call. The caller creates it with a form as owner, may replace Label1's text,
// shows and repaints it, does the work and deletes it; closing it frees it as well.

#include <QWidget>

class TLabel;
class TAnimate;

class TFrmHint : public QWidget
{
    Q_OBJECT
public:
    explicit TFrmHint(QWidget *owner);

    TLabel *Label1;
    TAnimate *Animate1;
};
