#pragma once

#include <QComboBox>

// A drop-down list of named colours, each item holding its 32-bit $00BBGGRR
// value. A colour that is not among the named ones is shown in an extra
// item of its own, so that what was set is what is read back.
class TColorBox : public QComboBox {
    Q_OBJECT
public:
    TColorBox(QWidget* parent, const char* name);
    quint32 Selected() const;
    void setSelected(quint32 color);
    // The colour of item index.
    quint32 Colors(int index) const;

private:
    int customIndex_ = -1;
};
