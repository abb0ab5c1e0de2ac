// The track window's function panels: the toggle, the labels and on colours
// and the strip's layout.
#include "common/controls.h"
#include "common/dialogs.h"
#include "link/commands.h"
#include "link/commport.h"
#include "track/track_form.h"

#include <QFontMetrics>
#include <QScrollArea>

// Tag holds the function number, plus 32 while the function is on. F5 on has Tag 37; a click sends
// F5 off, greys the panel and sets Tag back to 5.
void TTrackForm::ToggleFunction(TPanel* Panel) {
    const int n = Panel->Tag % 32;
    if (Panel->Tag >= 32) {
        Panel->Tag = n;
        QueueForDisplayedEngine(Cmd::Function(n, false));
        Panel->setColor(clSilver);
    } else {
        Panel->setColor(FunctionOnColours[size_t(n)]);
        QueueForDisplayedEngine(Cmd::Function(n, true));
        Panel->Tag = n + 32;
    }
}

void TTrackForm::DecoderFunctionClick(QObject* Sender) {
    auto* panel = qobject_cast<TPanel*>(Sender);
    // A click toggles only when the port form does not refuse.
    if (panel && !ComPortForm->RefuseAction())
        ToggleFunction(panel);
}

void TTrackForm::MenuItem2Click() {
    TPanel* panel = pumuEngFuncBtnsPopupComponent;
    if (!panel)
        return;
    const int n = panel->Tag % 32;
    // Function 0 has no on colour to change. A picked colour is stored for the function and shown
    // at once only if the panel is on.
    if (n == 0)
        return;
    quint32 color = FunctionOnColours[size_t(n)];
    if (!PickColor(QStringLiteral("Select Function Button On Colour"), color))
        return;
    FunctionOnColours[size_t(n)] = color;
    if (panel->Tag >= 32)
        panel->setColor(color);
}

namespace {

// Asks for a new label of the panel's function; empty when cancelled. Offers
// to widen every panel when the label does not fit.
std::optional<QString> AskFunctionLabel(TPanel* panel, const std::array<TPanel*, 29>& panels,
                                        const std::function<void()>& relayout) {
    QString label = panel->caption();
    if (!InputQuery(QStringLiteral("Function Label"),
                    QStringLiteral("Enter function button label :"), label))
        return std::nullopt;
    // When widening is accepted, every panel gets the same width, label plus 4, and the strip is
    // laid out again.
    const int width = QFontMetrics(panel->font()).horizontalAdvance(label);
    if (width > panel->ClientWidth() &&
        MessageDlg(QStringLiteral("Resize function panel to fit label ?"), MsgType::Confirmation,
                   mbYes | mbNo) == mbYes) {
        for (TPanel* p : panels)
            p->setClientWidth(width + 4);
        relayout();
    }
    panel->setCaption(label);
    return label;
}

} // namespace

void TTrackForm::AskPopupPanelLabel(bool forAllEngines) {
    TPanel* panel = pumuEngFuncBtnsPopupComponent;
    if (!panel)
        return;
    // The label is stored for the function in the panel's Tag, either for the shown engine only or
    // for every engine.
    const int n = panel->Tag % 32;
    const std::optional<QString> label =
        AskFunctionLabel(panel, FunctionPanels, [this] { sbFunctionsResize(); });
    if (!label)
        return;
    if (forAllEngines)
        FunctionLabels.SetLabelForAll(n, *label);
    else
        FunctionLabels.SetLabel(ShownAddress(), n, *label);
}

void TTrackForm::MenuItem3Click() {
    AskPopupPanelLabel(false);
}

void TTrackForm::MenuItem4Click() {
    AskPopupPanelLabel(true);
}

void TTrackForm::sbFunctionsResize() {
    // Lays the panels out left to right with 2-pixel gaps, and sizes the content to their total
    // width and the last panel's bottom plus 3.
    int left = 2;
    for (TPanel* panel : FunctionPanels) {
        panel->move(left, panel->y());
        left += panel->width() + 2;
    }
    const TPanel* last = FunctionPanels.back();
    sbFunctions->widget()->resize(left, last->y() + last->height() + 3);
}
