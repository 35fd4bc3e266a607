/*
 * Shows a 32-bit device value as a status icon and explains it in a message box on a click.
 * Setters store a value and mostly redraw at once through s_UpdateStateIcon, which lets state
 * flags outrank the value. A click runs ShowExplanation, which lists a line for each set bit,
 * named from the table that MaxEntries sizes and AddBitFieldEntry fills. MaxEntries must therefore
 * come first. Loading and saving pass through ReadKeys and WriteKeys, which touch the fields
 * directly.
 */
#include "controls/widgetpack/image.h"

#include <QEvent>

#include <algorithm>

namespace hv::widgetpack {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The picture of a value: bits set / none set, from the normal or the auxiliary set.
int ValuePicture(std::int32_t value, bool aux) {
    // Zero means no bit is set, so 0 gives picture 6, or 8 from the auxiliary set; a value of 5
    // gives 5 or 7.
    if (value == 0) return aux ? 8 : 6;
    return aux ? 7 : 5;
}

bool BitSet(std::int32_t value, int bit) {
    // Bit 31 is the sign bit of the signed value, so a negative number is exactly one that has it
    // set.
    if (bit == 31) return value < 0;
    return (value & static_cast<std::int32_t>(1u << bit)) != 0;
}

}  // namespace

ctx_GDXImage::ctx_GDXImage(QWidget* parent)
    : ctx_BoundFrame(QStringLiteral("ctx_GDXImage"), parent) {
    // The icon is itself the main inner control here, so the frame's tooltip and visibility rules
    // for the main control act on img_State.
    SetMainControl(img_State);
    // Message numbers follow this order from 1, so MSG_STATUSNOTOK is 2, and MSG_DEFAULT has to
    // stay fourth. The table holds pointers to the fields, not copies of their texts.
    SetMessageTable({{"MSG_CFAIL", &m_MsgCfail},
                     {"MSG_STATUSNOTOK", &m_MsgStatusNotOK},
                     {"MSG_DATANOTAVAILABLE", &m_MsgDataNotAvailable},
                     {"MSG_DEFAULT", &m_MsgDefault},
                     {"MSG_DEVICETAGNOTFOUND", &m_MsgDeviceTagNotFound}});
    m_MessageHeader = QStringLiteral("QVL");
    // Without tracking, Qt reports moves only while a button is held, and imageMouseMove would
    // miss plain hovering.
    img_State->setMouseTracking(true);
    img_State->setPixmap(StatePicture(6));
    img_State->setProperty("Picture", 6);
    img_State->show();
    SetHintFollowsContent();
    SetDesignedSize(img_State->size());
    s_Layout();
}

void ctx_GDXImage::InitProperties() {
    setCFail(false);
    setDeviceValue(0);
    setWaitingForData(false);
    setDataNotAvailable(false);
    InitBindingProperties();
    setMsgCfail(default_msg::Cfail());
    setMsgDataNotAvailable(default_msg::DataNotAvailable());
    setMsgDeviceTagNotFound(default_msg::DeviceTagNotFound());
    setMsgDefault(QStringLiteral("Status OK"));
    setMsgStatusNotOK(QStringLiteral("Status Not OK"));
    setMsgStatusOK(QStringLiteral("- No Information. Status OK"));
    InitClosingProperties();
    setStatusText({});
    setReadOnly(false);
    setUseAuxIcon(false);
}

void ctx_GDXImage::setDeviceValue(int v) {
    m_DeviceValue = v;
    Announce("DeviceValue");
    s_UpdateStateIcon();
}

void ctx_GDXImage::setWaitingForData(bool v) {
    m_WaitingForData = v;
    Announce("WaitingForData");
    s_UpdateStateIcon();
    s_UpdateEnabledState();
}

void ctx_GDXImage::setMsgStatusNotOK(const QString& v) {
    m_MsgStatusNotOK = v;
    s_UpdateStateIcon();
}

void ctx_GDXImage::setMsgStatusOK(const QString& v) {
    m_MsgStatusOK = v;
    s_UpdateStateIcon();
}

void ctx_GDXImage::setStatusText(const QString& v) {
    m_StatusText = v;
    Announce("StatusText");
}

void ctx_GDXImage::setUseAuxIcon(bool v) {
    m_UseAuxIcon = v;
    Announce("UseAuxIcon");
}

void ctx_GDXImage::MaxEntries(short MaxCount) {
    m_EntryCount = MaxCount;
    // A count of zero or less keeps the old tables but stops BitLine from searching them, so each
    // bit is then reported as undefined.
    if (MaxCount <= 0) return;
    // A positive count discards all earlier entries, even when the size stays the same.
    m_EntryTexts.assign(static_cast<std::size_t>(MaxCount), QString());
    m_EntryBits.assign(static_cast<std::size_t>(MaxCount), 0);
}

int ctx_GDXImage::AddBitFieldEntry(const QString& Identifier, short BitFieldEntryValue,
                                   short Index) {
    // The tables' size sets the limit, not m_EntryCount: after MaxEntries(8), indexes 0 to 7 are
    // accepted.
    if (Index < 0 || static_cast<std::size_t>(Index) >= m_EntryTexts.size())
        return kErrSubscriptOutOfRange;
    m_EntryTexts[static_cast<std::size_t>(Index)] = Identifier;
    // This is a bit number, not a mask: BitLine compares it with 0 to 31, so 4 names the bit worth
    // 16.
    m_EntryBits[static_cast<std::size_t>(Index)] = BitFieldEntryValue;
    return 0;
}

void ctx_GDXImage::s_UpdateStateIcon() {
    // For an unsupported device the last picture and tooltip stay as they were.
    if (m_DeviceTypeNotSupported || m_DeviceVerNotSupported) return;
    img_State->setToolTip(m_MessageHeader);
    int picture;
    // The first flag that holds wins, so a communication failure hides the others, and the value
    // shows only when all four flags are clear.
    if (m_CFail)
        picture = 1;
    else if (m_DeviceTagNotFound)
        picture = 3;
    else if (m_DataNotAvailable)
        picture = 2;
    else if (m_WaitingForData)
        picture = 4;
    else
        picture = ValuePicture(m_DeviceValue, m_UseAuxIcon);
    img_State->setPixmap(StatePicture(picture));
    img_State->setProperty("Picture", picture);
}

void ctx_GDXImage::s_UpdateEnabledState() {
    img_State->setEnabled(!m_WaitingForData && m_EnableControl);
}

QString ctx_GDXImage::BitLine(int bit) const {
    // A negative count is clamped to 0 before the cast, which would otherwise turn it into a huge
    // unsigned number; the table's size bounds the rest.
    const std::size_t count = std::min<std::size_t>(
        static_cast<std::size_t>(std::max<short>(m_EntryCount, 0)), m_EntryBits.size());
    // If two entries name the same bit, the one with the lower index is used.
    for (std::size_t i = 0; i < count; ++i)
        if (m_EntryBits[i] == bit) return QStringLiteral("- ") + m_EntryTexts[i];
    return QStringLiteral("- ") + m_MsgUndefined + QStringLiteral(" (") + m_MsgBit +
           QStringLiteral(" ") + QString::number(bit) + QStringLiteral(")");
}

// Tests the flags in the icon's order, except that waiting has no box of its own and falls through
// to the value.
void ctx_GDXImage::ShowExplanation() {
    // A register that is itself named a status ("Status analog output 1") is not said twice.
    const QString title =
        m_MessageHeader.startsWith(m_StatusText, Qt::CaseInsensitive) || m_StatusText.isEmpty()
            ? m_MessageHeader
            : m_StatusText + QStringLiteral(" - ") + m_MessageHeader;
    // A lead-in text without its trailing blank would run into the register's name.
    const QString lead = m_MsgDefault.isEmpty() || m_MsgDefault.endsWith(QLatin1Char(' '))
                             ? m_MsgDefault
                             : m_MsgDefault + ' ';
    // With the header "QVL" and the lead "Detailed Information about ", this reads "Detailed
    // Information about QVL:".
    const QString heading = lead + m_MessageHeader + QStringLiteral(":");
    if (m_CFail) {
        ShowMessageBox(this, title, m_MsgCfail + kCrLf, QMessageBox::Critical);
    } else if (m_DeviceTagNotFound) {
        ShowMessageBox(this, title,
                       m_MsgDeviceTagNotFound + QStringLiteral(" : ") + kCrLf + m_DeviceTag,
                       QMessageBox::Information);
    } else if (m_DataNotAvailable) {
        ShowMessageBox(this, title, m_MsgDataNotAvailable + kCrLf, QMessageBox::Warning);
    } else if (m_DeviceValue != 0) {
        m_Detail = heading + kCrLf;
        // Lists bits from lowest to highest: a value of 5 adds the lines for bits 0 and 2.
        for (int bit = 0; bit <= 31; ++bit)
            if (BitSet(m_DeviceValue, bit)) m_Detail += kCrLf + BitLine(bit);
        ShowMessageBox(this, title, m_Detail + kCrLf, QMessageBox::Warning);
    } else {
        ShowMessageBox(this, title, heading + kCrLf + kCrLf + m_MsgStatusOK,
                       QMessageBox::Information);
    }
}

void ctx_GDXImage::IconClicked() {
    // imageClick follows once the explanation call returns; this override does not raise the
    // frame's imgClick.
    ShowExplanation();
    emit imageClick();
}

bool ctx_GDXImage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == img_State) {
        // Built once and shared by all instances, since member pointers are bound to an object
        // only when the signal is emitted.
        static const ForwardedEvents<ctx_GDXImage> forwarded{
            .mouseDown = &ctx_GDXImage::imageMouseDown,
            .mouseMove = &ctx_GDXImage::imageMouseMove,
            .mouseUp = &ctx_GDXImage::imageMouseUp};
        // The result can be dropped: with no key signals set, nothing can take a key, and the
        // frame's filter sees the event in any case.
        ForwardInputEvent(this, forwarded, event);
    }
    return ctx_BoundFrame::eventFilter(watched, event);
}

void ctx_GDXImage::s_Layout() {
    img_State->move(0, 0);
}

void ctx_GDXImage::ReadKeys(BagReader& r) {
    // Writes the fields without the setters, so nothing is announced or redrawn until the load
    // refresh that follows.
    m_CFail = r.Bool("CFail", false);
    m_WaitingForData = r.Bool("WaitingForData", false);
    m_DeviceValue = r.Long("DeviceValue", 0);
    m_DataNotAvailable = r.Bool("DataNotAvailable", false);
    ReadBindingKeys(r);
    m_MsgCfail = r.String("MsgCfail", default_msg::Cfail());
    m_MsgDataNotAvailable = r.String("MsgDataNotAvailable", default_msg::DataNotAvailable());
    m_MsgDeviceTagNotFound = r.String("MsgDeviceTagNotFound", default_msg::DeviceTagNotFound());
    // This default applies to a bag without the key; a newly placed control gets "Status OK" from
    // InitProperties instead.
    m_MsgDefault = r.String("MsgDefault", QStringLiteral("Detailed Information about "));
    m_StatusText = r.String("StatusText", QStringLiteral("Status"));
    m_MsgStatusNotOK = r.String("MsgStatusNotOK", QStringLiteral("Status Not OK"));
    m_MsgStatusOK = r.String("MsgStatusOK", QStringLiteral("- No Information. Status OK."));
    ReadClosingKeys(r);
    m_ReadOnly = r.Bool("ReadOnly", false);
    m_UseAuxIcon = r.Bool("UseAuxIcon", false);
}

// Keep each default equal to the one in ReadKeys, or a text left at its default could come back
// changed.
void ctx_GDXImage::WriteKeys(BagWriter& w) const {
    w.Bool("CFail", m_CFail, false);
    w.Bool("WaitingForData", m_WaitingForData, false);
    w.Long("DeviceValue", m_DeviceValue, 0);
    w.Bool("DataNotAvailable", m_DataNotAvailable, false);
    WriteBindingKeys(w);
    w.String("MsgCfail", m_MsgCfail, default_msg::Cfail());
    w.String("MsgDataNotAvailable", m_MsgDataNotAvailable, default_msg::DataNotAvailable());
    w.String("MsgDeviceTagNotFound", m_MsgDeviceTagNotFound, default_msg::DeviceTagNotFound());
    w.String("MsgDefault", m_MsgDefault, QStringLiteral("Detailed Information about "));
    w.String("StatusText", m_StatusText, QStringLiteral("Status"));
    w.String("MsgStatusNotOK", m_MsgStatusNotOK, QStringLiteral("Status Not OK"));
    w.String("MsgStatusOK", m_MsgStatusOK, QStringLiteral("- No Information. Status OK."));
    WriteClosingKeys(w);
    w.Bool("ReadOnly", m_ReadOnly, false);
    w.Bool("UseAuxIcon", m_UseAuxIcon, false);
}

}  // namespace hv::widgetpack
