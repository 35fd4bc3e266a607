/*
 * Asks whether the tank is empty or how far down its level lies before a measure-and-learn run,
 * and keeps the answer for the caller. After construction, Form_Load resets the answer, fits
 * texts, picture and device tags to the active device and starts a device group that reads the
 * status and the distance. OK and the two choices then open through Offer, reached by the group's
 * callback, the guard timer or a failed load. The OK handler stores flag, distance and learn kind,
 * which stay readable because closing only hides the dialog. Form_Unload, also run by the
 * destructor, stops the timer, the events and the group.
 */
#include "gdx/echo/learndialogs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include "controls/widgetpack/common.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/binding/binding.h"
#include "gdx/binding/controlprops.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/shell.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/model/activate.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"

namespace gdx::echo {

namespace w = hv::widgetpack;

namespace {

// Serves as object name, as source name in error reports and as the tail of the help id, so
// changing it changes all three.
constexpr const char* kLearnForm = "dlg_MeasureAndLearn";
// Bit 1 of the measurement status: the device sees an empty tank.
constexpr std::int32_t kStatusTankEmpty = 2;
// Measurement mode, read from a "vrn" device, in which the dialog asks for the distance to the
// interface instead of the surface.
constexpr std::int32_t kInterfaceMode = 3;

// The key goes in twice: as the first caption and as the Tag property, which keeps the key with
// the widget.
QPushButton* Button(QWidget* parent, const char* name, const char* key) {
    auto* b = new QPushButton(AppQ(key), parent);
    b->setObjectName(name);
    binding::Set(b, "Tag", key);
    return b;
}

// A null key leaves the Tag unset, for labels whose text or picture is set by hand, such as
// lbl_MeasureAndLearnInfo2.
template <class T>
T* Tagged(T* w, const char* name, const char* key) {
    w->setObjectName(name);
    if (key) binding::Set(w, "Tag", key);
    return w;
}

// The dialog's picture of the distance it asks for: a tank with the transmitter on its roof
// and the distance from the flange down to the surface or, with two liquids, to the interface
// between them.
QPixmap DistancePicture(bool interface) {
    constexpr int kW = 120, kH = 150;
    QPixmap pm(kW, kH);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect tank(20, 30, 80, 110);
    const QColor ink(48, 48, 48), upper(200, 220, 240), lower(111, 168, 220), mark(192, 57, 43);
    // Liquid: one product, or a light one over the heavy one.
    const int surface = 70, interfaceLine = 105;
    // QRect::bottom() is 30 + 110 - 1 = 139, so the fill is 139 - 70 = 69 pixels high and ends
    // just above the tank's bottom line.
    p.fillRect(QRect(tank.left(), surface, tank.width(), tank.bottom() - surface), lower);
    if (interface)
        p.fillRect(QRect(tank.left(), surface, tank.width(), interfaceLine - surface), upper);
    // The outline is drawn while the painter still has its default empty brush. With the flange's
    // brush set earlier, drawRect would paint over the liquid.
    p.setPen(QPen(ink, 2));
    p.drawRect(tank);
    // The transmitter on its flange.
    p.setBrush(QColor(154, 164, 174));
    p.drawRect(QRect(45, 10, 30, 14));
    // The flange ends at y = 24 + 6 = 30, the tank's top edge, which is where the distance arrow
    // starts.
    p.drawRect(QRect(40, 24, 40, 6));
    // The distance from the flange to the level asked for.
    const int to = interface ? interfaceLine : surface;
    p.setPen(QPen(mark, 2));
    p.drawLine(88, 30, 88, to);
    p.setBrush(mark);
    // The tip touches the level and the base lies 8 pixels above it: for the interface at 105 the
    // points are (84, 97), (92, 97) and (88, 105). The second head mirrors this at y = 30.
    p.drawPolygon(QPolygon({QPoint(84, to - 8), QPoint(92, to - 8), QPoint(88, to)}));
    p.drawPolygon(QPolygon({QPoint(84, 38), QPoint(92, 38), QPoint(88, 30)}));
    p.setPen(QPen(mark, 1, Qt::DashLine));
    p.drawLine(tank.left(), to, tank.right(), to);
    return pm;
}

// Device types are compared in lower case, so "KLT" and "klt" take the same branch.
std::string Lower(const std::string& s) {
    return QString::fromStdString(s).toLower().toStdString();
}

}  // namespace

// ---- measure and learn ----

dlg_MeasureAndLearn::dlg_MeasureAndLearn(QWidget* owner) : QDialog(owner) {
    setObjectName(kLearnForm);
    binding::Set(this, "Tag", "APPID_DLGMEASLEARN");
    setModal(true);
    auto* v = new QVBoxLayout(this);
    // The question and its answers on the left, the picture of the distance asked for beside
    // them.
    auto* top = new QHBoxLayout;
    auto* question = new QVBoxLayout;
    lbl_TankPrecondition =
        Tagged(new QLabel(this), "lbl_TankPrecondition", "APPID_DLGMEASLEARN_LBLTNKPRECOND");
    lbl_TankPrecondition->setWordWrap(true);
    question->addWidget(lbl_TankPrecondition);
    opt_TankIsEmpty =
        Tagged(new QRadioButton(this), "opt_TankIsEmpty", "APPID_DLGMEASLEARN_OPTTANKEMPTY");
    opt_DistanceToSurface =
        Tagged(new QRadioButton(this), "opt_DistanceToSurface", "APPID_COMMON_TANKFULL");
    question->addWidget(opt_TankIsEmpty);
    question->addWidget(opt_DistanceToSurface);
    auto* row = new QHBoxLayout;
    lbl_DistanceToSurface =
        Tagged(new QLabel(this), "lbl_DistanceToSurface", "APPID_DLGMEASLEARN_OPTDISTTOSURFACE");
    ctx_txtDistToSurface = new w::ctx_GDXTextBox(this);
    ctx_txtDistToSurface->InitProperties();
    ctx_txtDistToSurface->setObjectName("ctx_txtDistToSurface");
    binding::Set(ctx_txtDistToSurface, "UnitType", 0);
    binding::Set(ctx_txtDistToSurface, "EntryType", w::ctx_GDXTextBox::Numeric);
    binding::Set(ctx_txtDistToSurface, "RegisterType", 1);
    ctx_txtDistToSurface->setMinimumSize(160, 24);
    // A refused distance is named by the caption beside it.
    ctx_txtDistToSurface->setProperty("FieldLabel",
                                      QVariant::fromValue<QObject*>(lbl_DistanceToSurface));
    row->addWidget(lbl_DistanceToSurface);
    row->addWidget(ctx_txtDistToSurface);
    question->addLayout(row);
    question->addStretch();
    top->addLayout(question, 1);
    auto* picture = new QVBoxLayout;
    // Both pictures are drawn once here and looked up by key later. The keys must match those in
    // Form_Load, because at() throws on an unknown one.
    img_lstImages = {{"DistToInt", DistancePicture(true)}, {"DistToSurf", DistancePicture(false)}};
    pic_DistToSurface = Tagged(new QLabel(this), "pic_DistToSurface", nullptr);
    pic_DistToSurface->setPixmap(img_lstImages.at("DistToSurf"));
    pic_DistToSurface->setAlignment(Qt::AlignCenter);
    picture->addWidget(pic_DistToSurface);
    lbl_PicDistToSurf = Tagged(new QLabel(this), "lbl_PicDistToSurf", nullptr);
    lbl_PicDistToSurf->setAlignment(Qt::AlignCenter);
    picture->addWidget(lbl_PicDistToSurf);
    picture->addStretch();
    top->addLayout(picture);
    v->addLayout(top);
    // The information stands apart from the picture's caption above it.
    v->addSpacing(8);
    lbl_MeasureAndLearnInfo1 =
        Tagged(new QLabel(this), "lbl_MeasureAndLearnInfo1", "APPID_DLGMEASLEARN_LBLINFO1");
    // Has no key because its text depends on the interface mode, which is known only once
    // Form_Load has asked the device.
    lbl_MeasureAndLearnInfo2 = Tagged(new QLabel(this), "lbl_MeasureAndLearnInfo2", nullptr);
    for (QLabel* l : {lbl_MeasureAndLearnInfo1, lbl_MeasureAndLearnInfo2}) {
        l->setWordWrap(true);
        l->setMinimumWidth(420);
        v->addWidget(l);
    }
    lbl_Advanced = Tagged(new QLabel(this), "lbl_Advanced", "APPID_FRMCOMMON_CMDADVNCD");
    lbl_Advanced->setFrameShape(QFrame::HLine);
    chk_SuggestATPCurve =
        Tagged(new QCheckBox(this), "chk_SuggestATPCurve", "APPID_DLGMEASLEARN_CHKSUGATPCURVE");
    chk_FalseEchoAreas =
        Tagged(new QCheckBox(this), "chk_FalseEchoAreas", "APPID_DLGMEASLEARN_CHKSUGFEA");
    // The advanced widgets start hidden; cmd_Advanced_Click shows and hides the same three. The
    // casts give the braced list a single element type.
    for (QWidget* w :
         {static_cast<QWidget*>(lbl_Advanced), static_cast<QWidget*>(chk_SuggestATPCurve),
          static_cast<QWidget*>(chk_FalseEchoAreas)}) {
        v->addWidget(w);
        w->hide();
    }
    auto* buttons = new QHBoxLayout;
    cmd_Advanced = Button(this, "cmd_Advanced", "APPID_CMDADVANCED");
    buttons->addWidget(cmd_Advanced);
    buttons->addStretch();
    cmd_Ok = Button(this, "cmd_Ok", "APPID_CMDOK");
    cmd_Cancel = Button(this, "cmd_Cancel", "APPID_CMDCANCEL");
    cmd_Help = Button(this, "cmd_Help", "APPID_COMMON_HELP");
    for (auto* b : {cmd_Ok, cmd_Cancel, cmd_Help}) buttons->addWidget(b);
    v->addLayout(buttons);
    tmr_StatusGuard = new QTimer(this);
    tmr_StatusGuard->setObjectName("tmr_StatusGuard");
    tmr_StatusGuard->setSingleShot(true);
    tmr_StatusGuard->setInterval(std::chrono::milliseconds(kStatusBound));
    // Bounds the wait for the device: if no callback has come after kStatusBound milliseconds, the
    // user may choose without a preselection.
    connect(tmr_StatusGuard, &QTimer::timeout, this, [this] { Offer(); });
    // toggled also fires when the callback checks a button by program, which clicked would not, so
    // the distance box follows either way. It fires for the button being switched off too, hence
    // the test of `on`.
    connect(opt_TankIsEmpty, &QRadioButton::toggled, this, [this](bool on) {
        if (on) opt_TankIsEmpty_Click();
    });
    connect(opt_DistanceToSurface, &QRadioButton::toggled, this, [this](bool on) {
        if (on) opt_DistanceToSurface_Click();
    });
    connect(cmd_Ok, &QPushButton::clicked, this, [this] { cmd_OK_Click(); });
    connect(cmd_Cancel, &QPushButton::clicked, this, [this] { cmd_Cancel_Click(); });
    connect(cmd_Advanced, &QPushButton::clicked, this, [this] { cmd_Advanced_Click(); });
    connect(cmd_Help, &QPushButton::clicked, this, [this] { cmd_Help_Click(); });
}

dlg_MeasureAndLearn::~dlg_MeasureAndLearn() {
    Form_Unload();
}

// Must run before the dialog is used, since it resets the answer and binds the box to a device
// tag. The choices stay disabled until Offer, so that nobody picks one before the device's status
// can preselect it.
void dlg_MeasureAndLearn::Form_Load() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Pops the wait cursor on every way out, including the early return without a device.
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    try {
        QCoreApplication::processEvents();
        opt_TankIsEmpty->setEnabled(false);
        opt_DistanceToSurface->setEnabled(false);
        m_result = m_empty = m_advanced = false;
        // Stands for no distance, and stays in place when the tank is reported empty.
        m_distance = -1.0f;
        m_kind = MAL_NONE;
        chk_SuggestATPCurve->setChecked(true);
        chk_FalseEchoAreas->setChecked(true);
        o_ActiveDevice = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
        if (!o_ActiveDevice) return;
        cls_VIDevice& d = *o_ActiveDevice;
        std::string tag = "Standard-Ullage";
        lbl_PicDistToSurf->setText(AppQ("APPID_DLGMEASLEARN_OPTDISTTOSURFACE"));
        pic_DistToSurface->setPixmap(img_lstImages.at("DistToSurf"));
        const std::string type = Lower(d.DeviceType());
        if (type == "klt" || type == "vrn") cmd_Advanced->hide();
        if (type == "vrn") {
            std::int32_t mode = 0;
            if (const std::int32_t err = d.fl_GetMeasurementMode(mode); err != 0) {
                std::string text = AppText("APPID_DLGMEASANDLRN_MSGFAILEDTOREAD");
                // Override cursors form a stack. The wait cursor is popped so that the message
                // shows a normal one, then pushed again so that the pop in Restore still has its
                // partner.
                QApplication::restoreOverrideCursor();
                gs_ReportError(err, text, kLearnForm, "Form_Load", false);
                QApplication::setOverrideCursor(Qt::WaitCursor);
                // A failed read counts as no interface mode, so the dialog goes on and asks for
                // the distance to the surface.
                mode = 0;
            }
            m_bInterfaceMode = mode == kInterfaceMode;
            if (m_bInterfaceMode) {
                // The tags are exchanged before gs_LoadLanguageStrings runs further down; the
                // picture's caption has no tag and is set directly.
                binding::Set(opt_TankIsEmpty, "Tag", "APPID_COMMON_NOINTEX");
                binding::Set(opt_DistanceToSurface, "Tag", "APPID_COMMON_INTEX");
                binding::Set(lbl_DistanceToSurface, "Tag", "APPID_COMMON_DISTTOINT");
                lbl_PicDistToSurf->setText(AppQ("APPID_COMMON_DISTTOINT"));
                pic_DistToSurface->setPixmap(img_lstImages.at("DistToInt"));
                tag = "Standard-InterfaceDistance";
            }
            binding::Set(lbl_MeasureAndLearnInfo1, "Tag", "APPID_DLGMEASLEARN_LBLINFO1_VRN");
        }
        // The tag chosen above must be on the box before the smart controls are loaded and the
        // group is created from it.
        binding::Set(ctx_txtDistToSurface, "DeviceTag", Q(tag));
        binding::gs_LoadSmartControls(this);
        gs_LoadLanguageStrings(this);
        // What the family learns and what it replaces, one paragraph; then what the distance
        // asked for is to the learn. The Vorn learns its threshold curve alone.
        lbl_MeasureAndLearnInfo1->setText(lbl_MeasureAndLearnInfo1->text() + " " +
                                          AppQ(type == "vrn"
                                                   ? "APPID_DLGMEASLEARN_LBLINFO2_VRN_ADD"
                                                   : "APPID_DLGMEASLEARN_LBLINFO2_KLT_ADD2"));
        lbl_MeasureAndLearnInfo2->setText(AppQ(m_bInterfaceMode ? "APPID_DLGMEASLEARN_LBLINFO2_VRN"
                                                                : "APPID_DLGMEASLEARN_LBLINFO2"));
        setWindowTitle(Q(gfc_GetFormCaption("APPID_DLGMEASLEARN")));
        // The connections are kept so that Form_Unload can cut exactly these. A device that asks
        // for its configuration forms to close is treated like Cancel.
        m_events = {
            connect(&d, &cls_VIDevice::Callback, this,
                    [this](const hv::Variant& v, std::int32_t, std::int32_t group, std::int32_t n,
                           const hv::Variant& items, const hv::Variant& q) {
                        o_ActiveDevEvents_Callback(v, group, n, items, q);
                    }),
            connect(&d, &cls_VIDevice::CloseConfigForms, this, [this] { cmd_Cancel_Click(); })};
        // OK stays shut until Offer, as an answer given now could come before the distance has
        // been read.
        cmd_Ok->setEnabled(false);

        m_status = binding::MultiControlTag{};
        m_status.DeviceTag = m_bInterfaceMode ? "Standard-InterfaceStatus" : "Standard-MeasStatus";
        gs_CheckMultiControlSupport("YSL,BSK,KLT,VRN", "1A1,2B0,0A0,0A0", ",,,", d,
                                    m_status.DeviceTypeNotSupported,
                                    m_status.DeviceVerNotSupported);
        m_status.DeviceTagNotFound = d.fb_GetDeviceTagStatus(m_status.DeviceTag, 1);
        m_status.RegisterType = 1;
        m_group = binding::SmartControlGroup{};
        m_group.GroupName = "MEASLEARN";
        // One id fills all three roles: the callback is filtered by kGroupId, and Form_Unload
        // passes CancelID when it destroys the group.
        m_group.TransID = m_group.CancelID = m_group.GroupID = kGroupId;
        // The status is the only multi tag handed over, which is why the callback reads it at
        // index 0. The returned group replaces m_group and carries the Created flag tested later.
        m_group = binding::gft_CreateSmartControlGroup({ctx_txtDistToSurface}, {m_status}, m_group);
        tmr_StatusGuard->start();
    } catch (const std::exception& e) {
        gs_ReportException(e, kLearnForm, "Form_Load", false);
        // After a failed load no callback may ever come, so the choices are opened here.
        Offer();
    }
}

// Single way to open the dialog for an answer. It may run more than once, as when a callback
// follows the timeout; stopping a stopped timer and enabling enabled widgets change nothing.
void dlg_MeasureAndLearn::Offer() {
    tmr_StatusGuard->stop();
    cmd_Ok->setEnabled(true);
    opt_TankIsEmpty->setEnabled(true);
    opt_DistanceToSurface->setEnabled(true);
}

void dlg_MeasureAndLearn::o_ActiveDevEvents_Callback(const hv::Variant& values,
                                                     std::int32_t groupId, std::int32_t count,
                                                     const hv::Variant& items,
                                                     const hv::Variant& qualities) {
    // The device signals for other groups as well, and MultiTags can be relied on only once the
    // group has been created.
    if (groupId != kGroupId || !m_group.Created) return;
    try {
        // One reading is enough. Further callbacks are switched off first, so that they do not
        // write over a distance the user is typing.
        o_ActiveDevice->s_EnableCallBack(m_group.GroupName, false);
        binding::gs_ApplyCallback(m_group, values, groupId, count, items, qualities);
        const binding::MultiControlTag& s = m_group.MultiTags.at(0);
        if (!s.CFail && !s.DataNotAvailable) {
            // Only bit 1 counts: a status of 2 or 3 selects the empty tank, 0, 1 or 4 the
            // distance. With a failed or unavailable status neither button is touched.
            if ((std::int32_t(s.DeviceValue) & kStatusTankEmpty) != 0)
                opt_TankIsEmpty->setChecked(true);
            else
                opt_DistanceToSurface->setChecked(true);
        }
    } catch (const std::exception& e) {
        gs_ReportException(e, kLearnForm, "o_ActiveDevEvents_Callback", false);
    }
    // Stands after the catch, so a reading that fails still opens the dialog.
    Offer();
}

// An empty tank needs no distance, so the box is locked and its RegisterType goes back to the 1
// set by the constructor.
void dlg_MeasureAndLearn::opt_TankIsEmpty_Click() {
    binding::Set(ctx_txtDistToSurface, "EnableControl", false);
    binding::Set(ctx_txtDistToSurface, "RegisterType", 1);
}

void dlg_MeasureAndLearn::opt_DistanceToSurface_Click() {
    binding::Set(ctx_txtDistToSurface, "EnableControl", true);
    binding::Set(ctx_txtDistToSurface, "RegisterType", 0);
}

// Keeps the dialog open on a refused or unread distance by returning before m_result is set. With
// neither button checked the distance is required, since everything but a checked empty tank takes
// that branch.
void dlg_MeasureAndLearn::cmd_OK_Click() {
    try {
        if (opt_TankIsEmpty->isChecked()) {
            m_empty = true;
        } else {
            m_empty = false;
            // A refused distance is named, not passed over in silence.
            if (!binding::gfb_EntriesAccepted({ctx_txtDistToSurface},
                                              gfc_GetFormCaption("APPID_DLGMEASLEARN")))
                return;
            // A distance the box never read (its read failed or never came; it cannot be
            // typed then) is no distance: its 0 taken for one, the learn would clear every
            // false echo area.
            const auto flag = [this](const char* name) {
                return binding::Get(ctx_txtDistToSurface, name).toBool();
            };
            const QVariant distance = ctx_txtDistToSurface->OutputValue();
            if (flag("CFail") || flag("WaitingForData") || flag("DataNotAvailable") ||
                !w::gfv_IsNumericEntry(distance)) {
                gfl_ShellMsgBox(AppText("APPID_DLGMEASLEARN_NODISTANCE"), kStyleExclamation,
                                gfc_GetFormCaption("APPID_DLGMEASLEARN"));
                return;
            }
            m_distance = float(w::NumericValue(distance));
        }
        const std::string type = o_ActiveDevice ? Lower(o_ActiveDevice->DeviceType()) : "";
        // The kind is a bit mask: for "klt" both ticked boxes give MAL_ATP_CURVE | MAL_FEA, and
        // two cleared ones give 0. Type "vrn" takes the curve alone; other types, or no device,
        // give MAL_NONE.
        if (type == "klt")
            m_kind = (chk_SuggestATPCurve->isChecked() ? MAL_ATP_CURVE : 0) |
                     (chk_FalseEchoAreas->isChecked() ? MAL_FEA : 0);
        else
            m_kind = type == "vrn" ? MAL_ATP_CURVE : MAL_NONE;
        m_result = true;
        // Hiding ends a modal exec() without accepting it, so the outcome must be taken from
        // fb_GetMeasAndLearnParams and not from the dialog's result code.
        hide();
    } catch (const std::exception& e) {
        gs_ReportException(e, kLearnForm, "cmd_OK_Click", false);
        m_result = false;
    }
}

void dlg_MeasureAndLearn::cmd_Cancel_Click() {
    m_result = false;
    hide();
}

void dlg_MeasureAndLearn::cmd_Advanced_Click() {
    m_advanced = !m_advanced;
    cmd_Advanced->setText(AppQ(m_advanced ? "APPID_CMDBASIC" : "APPID_CMDADVANCED"));
    for (QWidget* w :
         {static_cast<QWidget*>(lbl_Advanced), static_cast<QWidget*>(chk_SuggestATPCurve),
          static_cast<QWidget*>(chk_FalseEchoAreas)})
        w->setVisible(m_advanced);
    // The window is resized to the new content first, as only then is it known whether it reaches
    // past the screen.
    adjustSize();
    gs_KeepOnScreen(this);
}

void dlg_MeasureAndLearn::cmd_Help_Click() {
    try {
        gs_GetHelp(std::string("ScreenID_") + kLearnForm);
    } catch (const std::exception& e) {
        // A GdxError brings its own number; other exceptions are reported as kErrUnknown under the
        // same help message.
        const auto* g = dynamic_cast<const GdxError*>(&e);
        std::string text = AppText("APPID_HELP_LOAD_ERRMSG");
        gs_ReportError(g ? g->Number() : kErrUnknown, text, "", "", false);
    }
}

// The three outputs are written even when the result is false, so test the return value before
// using them. For an empty tank the distance is no measurement.
bool dlg_MeasureAndLearn::fb_GetMeasAndLearnParams(bool& b_TankIsEmpty, float& sn_DistToSurface,
                                                   std::int32_t& emal_MeasAndLearnType) const {
    b_TankIsEmpty = m_empty;
    sn_DistToSurface = m_distance;
    emal_MeasAndLearnType = m_kind;
    return m_result;
}

// Can run twice, by the caller and again by the destructor: the cleared list and the Destroyed
// flag turn the second run into a no-op. Timer and events go first, so no callback reaches the
// dialog while its group is being removed.
void dlg_MeasureAndLearn::Form_Unload() {
    tmr_StatusGuard->stop();
    for (const auto& c : m_events) disconnect(c);
    m_events.clear();
    if (m_group.Created && !m_group.Destroyed && o_ActiveDevice) {
        try {
            o_ActiveDevice->s_DestroyGroup(m_group.GroupName, m_group.CancelID);
        } catch (const std::exception& e) {
            gs_ReportException(e, kLearnForm, "Form_Unload", true);
        }
        // Set even when the destruction threw, so that it is not tried again from the destructor.
        m_group.Destroyed = true;
    }
}

}  // namespace gdx::echo
