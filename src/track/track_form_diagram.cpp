// The track diagram: the layout picture, zoom, mouse tracking and move mode,
// point controls with their menu, the setup check and accessory address
// learning.
#include "common/controls.h"
#include "common/dialogs.h"
#include "common/picture_box.h"
#include "common/sounds.h"
#include "link/commands.h"
#include "link/commport.h"
#include "track/point_control.h"
#include "track/track_diagram.h"
#include "track/track_form.h"
#include "track/track_picture.h"

#include <QImageReader>
#include <QMenu>
#include <QScrollArea>

namespace {

// UpdateDiagramExtent clamps the content size to QWIDGETSIZE_MAX, while zooming stops at
// kLargestWidgetCoordinate. Keeping the two limits equal means a zoom that is allowed never leaves
// controls outside the content.
static_assert(kLargestWidgetCoordinate == QWIDGETSIZE_MAX);

constexpr quint32 clYellow = 0x00FFFF;
constexpr quint8 kPointControlTone = 3;
constexpr quint8 kRefused = 1;

// Creates the item with the menu passed along and appends it as the menu's next action, so items
// appear in the order of the calls.
TMenuItem* Item(QMenu* menu, const char* name, const char* caption) {
    auto* item = new TMenuItem(name, QLatin1String(caption), menu);
    menu->addAction(item);
    return item;
}

// Builds the open dialog's filters from every format the Qt image readers report, each in lower
// and upper case. For example, "png" gives "*.png *.PNG", so files match on case-sensitive file
// systems. A second filter lists all files.
QStringList PictureFilters() {
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        const QString suffix = QString::fromLatin1(format);
        patterns << QStringLiteral("*.") + suffix << QStringLiteral("*.") + suffix.toUpper();
    }
    return {QStringLiteral("All Images (") + patterns.join(u' ') + QLatin1Char(')'),
            QStringLiteral("All Files (*)")};
}

} // namespace

// Builds the point control popup menu and wires the diagram's buttons and menu items to their
// handlers. It must run before any point control is created, because CreatePointControl pops up
// pumuPointOptions.
void TTrackForm::BuildDiagram() {
    pumuPointOptions = new QMenu(this);
    pumuPointOptions->setObjectName(QStringLiteral("pumuPointOptions"));
    pumoChangePointDirection =
        Item(pumuPointOptions, "pumoChangePointDirection", "Change Value (Direction)");
    pumoChangePointAddress = Item(pumuPointOptions, "pumoChangePointAddress", "Change Address");
    MenuItem5 = Item(pumuPointOptions, "MenuItem5", "Change Hint");
    pumoMovePoint = Item(pumuPointOptions, "pumoMovePoint", "Move");
    pumoDeletePoint = Item(pumuPointOptions, "pumoDeletePoint", "Delete");

    connect(btnLoadTrackImage, &QPushButton::clicked, this, &TTrackForm::btnLoadTrackImageClick);
    connect(btnZoomIn, &QPushButton::clicked, this, &TTrackForm::btnZoomInClick);
    connect(btnZoomOut, &QPushButton::clicked, this, &TTrackForm::btnZoomOutClick);
    connect(MenuItem1, &QAction::triggered, this, &TTrackForm::MenuItem1Click);
    connect(pumoCheckSetup, &QAction::triggered, this, &TTrackForm::pumoCheckSetupClick);
    connect(pumoDCCConceptsSetup, &QAction::triggered, this,
            &TTrackForm::pumoDCCConceptsSetupClick);
    connect(pumoChangePointDirection, &QAction::triggered, this,
            &TTrackForm::pumoChangePointDirectionClick);
    connect(pumoChangePointAddress, &QAction::triggered, this,
            &TTrackForm::pumoChangePointAddressClick);
    connect(MenuItem5, &QAction::triggered, this, &TTrackForm::MenuItem5Click);
    connect(pumoMovePoint, &QAction::triggered, this, &TTrackForm::pumoMovePointClick);
    connect(pumoDeletePoint, &QAction::triggered, this, &TTrackForm::pumoDeletePointClick);
    // Mouse moves over the picture go to imTrackMouseMove. It records the spot where
    // MenuItem1Click drops a new point control, and it drags the control while in move mode.
    new MouseMoveWatcher(imTrack, [this](QWidget* sender, Qt::KeyboardModifiers shift, int x,
                                         int y) { imTrackMouseMove(sender, shift, x, y); });
}

// Picture ---------------------------------------------------------------------

void TTrackForm::btnLoadTrackImageClick() {
    // The timer is stopped and the engine windows parked while the modal file dialog runs. Both
    // are restored afterwards whether or not a file was chosen; an empty name means the dialog was
    // cancelled.
    Timer->stop();
    ParkEngineWindows();
    FileDialogOptions options;
    options.caption = QStringLiteral("Open Track Image File");
    options.nameFilters = PictureFilters();
    const QString fileName = OpenFileName(options);
    if (!fileName.isEmpty())
        LoadTrackImage(fileName);
    RestoreEngineWindows();
    Timer->start();
}

// When the picture cannot be read, returns false and shows the reader's error, leaving the current
// picture and file name as they were. On success it records the file name, shows the picture and
// marks the layout changed.
bool TTrackForm::LoadTrackImage(const QString& FileName) {
    QString error;
    QImage image = ReadTrackPicture(FileName, &error);
    if (image.isNull()) {
        MessageDlg(QStringLiteral("Cannot load track image file: ") + FileName + QLatin1Char('\n') +
                       error,
                   MsgType::Error, mbOK);
        return false;
    }
    TrackImageFile = FileName;
    // The control takes the picture's natural size and from then on stretches
    // it by painting; zooming only resizes the control.
    const QSize size = image.size();
    imTrack->setPicture(QPixmap::fromImage(std::move(image)));
    imTrack->resize(size);
    // The scroll content must follow the new picture size, together with any controls placed
    // beyond it.
    UpdateDiagramExtent();
    LayoutModified = true;
    return true;
}

// Zoom ------------------------------------------------------------------------

void TTrackForm::btnZoomInClick() {
    ZoomDiagram(true);
}

void TTrackForm::btnZoomOutClick() {
    ZoomDiagram(false);
}

// Gathers the picture's height and width, then the x,y of each point control, then those of each
// packet button, into one flat list so ZoomValues scales them all together. With one control the
// list is {height, width, x, y}, and the read-back below must take values in exactly this order.
void TTrackForm::ZoomDiagram(bool ZoomIn) {
    std::vector<int> values;
    values.reserve(size_t(2 + 2 * (PointControls.size() + PacketButtons.size())));
    values.push_back(imTrack->height());
    values.push_back(imTrack->width());
    for (const TPointControl* control : std::as_const(PointControls)) {
        values.push_back(control->x());
        values.push_back(control->y());
    }
    for (const QWidget* button : std::as_const(PacketButtons)) {
        values.push_back(button->x());
        values.push_back(button->y());
    }
    // Past the largest widget size the picture could not follow, and a few
    // more steps would overflow the coordinates: such a zoom is refused whole.
    const std::optional<std::vector<int>> zoomed =
        ZoomValues(values, ZoomIn, kLargestWidgetCoordinate);
    if (!zoomed) {
        SoundSignal(kRefused);
        return;
    }
    // One repaint of the diagram afterwards, not one per control moved.
    QWidget* content = ScrollBox1->widget();
    content->setUpdatesEnabled(false);
    // i walks the zoomed list in the order it was filled: entries 0 and 1 are height and width,
    // followed by one pair per control, then one pair per button.
    size_t i = 0;
    const int height = (*zoomed)[i++];
    const int width = (*zoomed)[i++];
    imTrack->resize(width, height);
    for (TPointControl* control : std::as_const(PointControls)) {
        control->move((*zoomed)[i], (*zoomed)[i + 1]);
        i += 2;
    }
    for (QWidget* button : std::as_const(PacketButtons)) {
        button->move((*zoomed)[i], (*zoomed)[i + 1]);
        i += 2;
    }
    UpdateDiagramExtent();
    content->setUpdatesEnabled(true);
}

// Sizes the scroll content to the union of the picture and every point control and packet button,
// so the scroll bars reach a control dragged or zoomed past the picture's edge. Sums are taken in
// 64 bits and clamped, so a control at x = QWIDGETSIZE_MAX with width 30 still yields the maximum
// instead of an int overflow.
void TTrackForm::UpdateDiagramExtent() {
    qint64 right = imTrack->x() + qint64(imTrack->width());
    qint64 bottom = imTrack->y() + qint64(imTrack->height());
    const auto cover = [&right, &bottom](const QWidget* control) {
        right = std::max(right, control->x() + qint64(control->width()));
        bottom = std::max(bottom, control->y() + qint64(control->height()));
    };
    for (const TPointControl* control : std::as_const(PointControls))
        cover(control);
    for (const QWidget* button : std::as_const(PacketButtons))
        cover(button);
    ScrollBox1->widget()->resize(int(std::min<qint64>(right, QWIDGETSIZE_MAX)),
                                 int(std::min<qint64>(bottom, QWIDGETSIZE_MAX)));
}

// Mouse tracking and move mode --------------------------------------------------

void TTrackForm::imTrackMouseMove(QObject*, Qt::KeyboardModifiers, int X, int Y) {
    // The last position is kept even outside move mode, because MenuItem1Click centres a new point
    // control on it.
    LastMouseX = X;
    LastMouseY = Y;
    if (!MovingControl)
        return;
    // In move mode the control is centred on the pointer. For example, a 40x20 control with the
    // pointer at (100,50) moves to (80,40).
    MovingControl->move(X - MovingControl->width() / 2, Y - MovingControl->height() / 2);
    UpdateDiagramExtent();
}

// Here X and Y are taken as offsets within the moving control, so the distance from its centre is
// added to its current position. With a 40-wide control and X = 25, it moves 5 to the right.
void TTrackForm::ControlMouseMove(QObject*, Qt::KeyboardModifiers, int X, int Y) {
    if (!MovingControl)
        return;
    MovingControl->move(MovingControl->x() + X - MovingControl->width() / 2,
                        MovingControl->y() + Y - MovingControl->height() / 2);
    UpdateDiagramExtent();
}

// Placed controls cover the picture and receive the mouse moves themselves, so each one gets its
// own watcher to keep move mode following the pointer over it.
void TTrackForm::WatchPlacedControl(QWidget* Control) {
    new MouseMoveWatcher(Control, [this](QWidget* sender, Qt::KeyboardModifiers shift, int x,
                                         int y) { ControlMouseMove(sender, shift, x, y); });
}

// Point controls ----------------------------------------------------------------

TPointControl* TTrackForm::CreatePointControl() {
    // The control is made on the scroll content, so it scrolls with the picture and counts in
    // UpdateDiagramExtent. Callers must add it to PointControls themselves.
    auto* control = new TPointControl(ScrollBox1->widget());
    connect(control, &QToolButton::clicked, this, [this, control] { PointControlClick(control); });
    connect(control, &QWidget::customContextMenuRequested, this, [this, control](QPoint at) {
        // The menu handlers act on pumuPointOptionsPopupComponent, so the control is recorded
        // before the popup opens.
        pumuPointOptionsPopupComponent = control;
        pumuPointOptions->popup(control->mapToGlobal(at));
    });
    WatchPlacedControl(control);
    control->show();
    return control;
}

void TTrackForm::MenuItem1Click() {
    // Cancelling the label prompt creates nothing. The default label numbers the new control one
    // past the current count, for example "PNT-CTRL #4" when three exist.
    const qsizetype n = PointControls.size();
    QString label = QStringLiteral("PNT-CTRL #") + QString::number(n + 1);
    if (!InputQuery(QStringLiteral("Point Label"), QStringLiteral("Enter Label (optional) :"),
                    label))
        return;
    TPointControl* control = CreatePointControl();
    // Defaults are read before the new control is appended, so constLast is still the previous
    // control. When there is no previous control, 0 is passed.
    const NewPointDefaults defaults =
        DefaultsForNewPoint(n, PointControls.isEmpty() ? 0 : PointControls.constLast()->Tag);
    PointControls.append(control);
    control->move(LastMouseX - control->width() / 2, LastMouseY - control->height() / 2);
    control->Tag = defaults.address;
    // The address prompt starts from the default address; a cancelled or rejected entry keeps the
    // default in Tag.
    EditPointAddress(control);
    control->setCaption(defaults.value);
    control->setHint(label);
    UpdateDiagramExtent();
    LayoutModified = true;
}

// Only an address that reads as Valid is stored in Tag. Out-of-range or unreadable entries are
// reported and the old address kept. The prompt's title is the control's hint, or "Address" when
// the hint is empty.
void TTrackForm::EditPointAddress(TPointControl* Control) {
    if (!Control)
        return;
    // The QPointer notices if the control is deleted while the modal prompt runs, and the method
    // then stops without touching it.
    const QPointer<TPointControl> control = Control;
    QString text = QString::number(Control->Tag);
    const QString caption = Control->Hint().isEmpty() ? QStringLiteral("Address") : Control->Hint();
    if (!InputQuery(caption, QStringLiteral("Enter Address :"), text) || !control)
        return;
    const TypedAddress typed = ReadTypedAddress(text);
    switch (typed.kind) {
    case TypedAddress::Valid:
        control->Tag = typed.address;
        break;
    case TypedAddress::OutOfRange:
        MessageDlg(QStringLiteral("Point address out of range, only 1..512 valid."),
                   MsgType::Warning, mbOK);
        break;
    case TypedAddress::Invalid:
        MessageDlg(QStringLiteral("Invalid point address: ") + text, MsgType::Error, mbOK);
        break;
    }
}

void TTrackForm::PointControlClick(QObject* Sender) {
    const QPointer<TPointControl> control = qobject_cast<TPointControl*>(Sender);
    if (!control)
        return;
    // A click while a control is being moved only ends move mode, so the click that drops a
    // dragged control sends no command.
    if (MovingControl) {
        MovingControl = nullptr;
        return;
    }
    if (ComPortForm->RefuseAction())
        return;
    // The accessory command takes the control's Tag as the address and its caption as the value,
    // and is sent only when the port form does not refuse.
    const int address = control->Tag;
    const QString value = control->Caption();
    QueueCommand(Cmd::AccessoryValue(address, value.toLatin1()));
    SoundSignal(kPointControlTone);
    // Waiting for a free slot runs other handlers; the control may be gone.
    if (control)
        control->setColor(clLime);
    // Other controls with the same address that show the partner value turn grey, leaving the
    // control just clicked lit. An empty partner ends the handler before that loop.
    const QString partner = PartnerValue(value);
    if (partner.isEmpty())
        return;
    for (TPointControl* other : std::as_const(PointControls))
        if (other != control && other->Tag == address && other->Caption() == partner)
            other->setColor(clSilver);
}

void TTrackForm::pumoChangePointDirectionClick() {
    // Changes only the caption, which is the value a click sends. Only a Valid reading is stored
    // and marks the layout changed; the QPointer check drops the edit if the control went away
    // during the prompt.
    const QPointer<TPointControl> control = pumuPointOptionsPopupComponent;
    if (!control)
        return;
    QString text = control->Caption();
    if (!InputQuery(QStringLiteral("Accessory Value"), QStringLiteral("Enter Value (0..7) :"),
                    text) ||
        !control)
        return;
    switch (ReadTypedValue(text)) {
    case TypedValue::Valid:
        control->setCaption(text);
        LayoutModified = true;
        break;
    case TypedValue::OutOfRange:
        MessageDlg(QStringLiteral("Invalid accessory value, range is 0 to 7 only."),
                   MsgType::Warning, mbOK);
        break;
    case TypedValue::Invalid:
        MessageDlg(QStringLiteral("Invalid accessory value."), MsgType::Warning, mbOK);
        break;
    }
}

void TTrackForm::pumoChangePointAddressClick() {
    // LayoutModified is set whether or not the address was accepted.
    EditPointAddress(pumuPointOptionsPopupComponent);
    LayoutModified = true;
}

void TTrackForm::MenuItem5Click() {
    // The hint also serves as the title of the control's address prompt. The QPointer check after
    // the dialog drops the edit if the control was deleted meanwhile.
    const QPointer<TPointControl> control = pumuPointOptionsPopupComponent;
    if (!control)
        return;
    QString text = control->Hint();
    if (!InputQuery(QStringLiteral("Point Hint"), QStringLiteral("Enter new hint :"), text) ||
        !control)
        return;
    control->setHint(text);
    LayoutModified = true;
}

void TTrackForm::pumoMovePointClick() {
    // Enters move mode for the menu's control. It follows the pointer through the mouse watchers
    // until the next click on a point control ends move mode.
    if (TPointControl* control = pumuPointOptionsPopupComponent)
        MovingControl = control;
    LayoutModified = true;
}

void TTrackForm::pumoDeletePointClick() {
    TPointControl* control = pumuPointOptionsPopupComponent;
    // Only a control still listed in PointControls is deleted, so a repeated or stale request
    // changes nothing but LayoutModified.
    if (control && PointControls.removeOne(control)) {
        // Move mode must not keep pointing at a control that is about to be deleted.
        if (MovingControl == control)
            MovingControl = nullptr;
        // The menu that runs this handler was opened on the control.
        control->hide();
        control->deleteLater();
        UpdateDiagramExtent();
    }
    LayoutModified = true;
}

// Setup check and address learning ------------------------------------------------

void TTrackForm::pumoCheckSetupClick() {
    // Fewer than two controls cannot conflict, so the check is skipped with a note.
    if (PointControls.size() < 2) {
        MessageDlg(
            QStringLiteral("You do not have enough point controls that checking is required."),
            MsgType::Information, mbOK);
        return;
    }
    if (MessageDlg(QStringLiteral("Your point control setup will now be checked for:\r\n"
                                  "Unique address and direction settings"),
                   MsgType::Confirmation, mbOK | mbCancel) == mbOK) {
        // Addresses and values are passed in list order, so marks[i] belongs to PointControls[i].
        QList<PointKey> keys;
        keys.reserve(PointControls.size());
        for (const TPointControl* control : std::as_const(PointControls))
            keys.append({control->Tag, control->Caption()});
        const std::vector<SetupMark> marks = CheckPointSetup(keys);
        bool conflict = false;
        for (qsizetype i = 0; i < PointControls.size(); ++i) {
            if (marks[size_t(i)] == SetupMark::None)
                continue;
            // Conflict marks show red and any other mark yellow. The colours last only while the
            // error message is up; every control is turned grey again afterwards.
            PointControls[i]->setColor(marks[size_t(i)] == SetupMark::Conflict ? clRed : clYellow);
            conflict = true;
        }
        if (conflict) {
            MessageDlg(
                QStringLiteral(
                    "There are conflicting address/direction settings highlighted red/yellow."),
                MsgType::Error, mbOK);
            for (TPointControl* control : std::as_const(PointControls))
                control->setColor(clSilver);
            return;
        }
    }
    MessageDlg(QStringLiteral("All settings appear ok."), MsgType::Information, mbOK);
}

void TTrackForm::pumoDCCConceptsSetupClick() {
    if (ComPortForm->RefuseAction())
        return;
    // The address is only validated here. What is sent is the typed text itself as Latin-1 bytes,
    // not a converted number.
    QString text = QStringLiteral("99");
    if (!InputQuery(QStringLiteral("DCC Concepts Accessory Address"),
                    QStringLiteral("Ensure accessory is set to learn, enter address:"), text))
        return;
    // Both Invalid and OutOfRange end the handler, so the learn command goes out only for a Valid
    // address.
    switch (ReadTypedAddress(text).kind) {
    case TypedAddress::Invalid:
        MessageDlg(QStringLiteral("Invalid address: ") + text, MsgType::Error, mbOK);
        return;
    case TypedAddress::OutOfRange:
        MessageDlg(QStringLiteral("Address must be between 1 and 512 only."), MsgType::Error, mbOK);
        return;
    case TypedAddress::Valid:
        break;
    }
    QueueCommand(Cmd::AccessoryLearn(text.toLatin1()));
    MessageDlg(QStringLiteral("New address sent, switch accessory to run."), MsgType::Information,
               mbOK);
}
