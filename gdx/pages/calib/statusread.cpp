/*
 * Turns the device's callback-driven data into blocking calls that return values. The list form of
 * ReadOnce makes a temporary group, runs the event loop until that group's data has been applied,
 * and hands the values back; the single form takes its one value from there. WaitForCommandDone
 * repeats such a reading with pauses between. Failures leave as GdxError. Events run during the
 * waits, so other slots can be entered before a call returns.
 */
#include "gdx/pages/calib/statusread.h"

#include <QObject>

#include "gdx/binding/binding.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/model/sink.h"
#include "gdx/model/videvice.h"
#include "platform/forms/wait.h"

namespace gdx::pages::calib {

namespace {

[[noreturn]] void NoAnswer() {
    throw GdxError(kErrCommunicationFailure, gfc_GetErrorText(kErrCommunicationFailure));
}

}  // namespace

double ReadOnce(cls_VIDevice& device, const OneShotGroup& which, const std::string& tag,
                std::int32_t registerType, std::chrono::milliseconds bound) {
    return ReadOnce(device, which, {{tag, registerType}}, bound)[0];
}

std::vector<double> ReadOnce(cls_VIDevice& device, const OneShotGroup& which,
                             const std::vector<std::pair<std::string, std::int32_t>>& registers,
                             std::chrono::milliseconds bound) {
    std::vector<binding::MultiControlTag> records;
    for (const auto& [tag, registerType] : registers) {
        binding::MultiControlTag& record = records.emplace_back();
        record.DeviceTag = tag;
        record.RegisterType = registerType;
        record.DeviceTagNotFound = device.fb_GetDeviceTagStatus(tag, registerType);
        // A register the device does not define gives no group and would never answer.
        if (record.DeviceTagNotFound) NoAnswer();
    }
    binding::SmartControlGroup group;
    group.GroupName = which.name;
    group.TransID = group.CancelID = group.GroupID = which.id;
    bool received = false;
    // Only data of this group ends the wait: the opening page's groups keep reporting meanwhile.
    const QMetaObject::Connection c =
        QObject::connect(&device, &cls_VIDevice::Callback, &device,
                         [&](const hv::Variant& v, std::int32_t, std::int32_t groupId,
                             std::int32_t n, const hv::Variant& items, const hv::Variant& q) {
                             // The first reading is kept: once received is set, later data of the
                             // group are no longer applied.
                             if (group.Created && !received &&
                                 binding::gs_ApplyCallback(group, v, groupId, n, items, q))
                                 received = true;
                         });
    // The slot refers to locals, so it must be cut before they go. cleanup is declared after them
    // and therefore destroyed first, on a throw too; it holds the group by reference and so sees
    // Created as set below.
    struct Cleanup {
        cls_VIDevice& d;
        binding::SmartControlGroup& g;
        QMetaObject::Connection c;
        ~Cleanup() {
            QObject::disconnect(c);
            if (g.Created) d.s_DestroyGroup(g.GroupName, g.CancelID);
        }
    } cleanup{device, group, c};
    // Cleared first so that an error left by earlier work is not taken for this group's.
    Ctx().gl_LastError = 0;
    group = binding::gft_CreateSmartControlGroup({}, records, group);
    if (Ctx().gl_LastError != 0) throw GdxError(Ctx().gl_LastError, "");
    if (!group.Created) NoAnswer();
    const auto r = hv::forms::WaitFor([&] { return received; }, bound, &Ctx().gb_EndProgram);
    if (r == hv::forms::WaitResult::EndProgram) throw GdxError(kErrCommunicationFailure, "");
    // Equal counts let callers pair values with registers by position and make [0] valid in the
    // single form.
    if (r != hv::forms::WaitResult::Done || group.MultiTags.size() != records.size() ||
        device.CFail)
        NoAnswer();
    std::vector<double> values;
    for (const binding::MultiControlTag& t : group.MultiTags) {
        if (t.DataNotAvailable) NoAnswer();
        values.push_back(t.DeviceValue);
    }
    return values;
}

std::int32_t WaitForCommandDone(cls_VIDevice& device, const OneShotGroup& group,
                                std::chrono::milliseconds interval,
                                std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    for (;;) {
        const auto status = std::int32_t(
            ReadOnce(device, group, "SysInfo-DeviceCommandStatus", 1, kDeviceAnswerTimeout));
        // Only bit 0 decides: status 4 (failed) is returned for the caller to judge, while 5 keeps
        // waiting.
        if ((status & kCommandRunning) == 0) return status;
        // A pause that would end past the bound is not begun: with a bound of 4000 ms and an
        // interval of 400 ms, a check at 3500 still sleeps, one at 3700 would reach 4100 and
        // throws.
        if (std::chrono::steady_clock::now() + interval > end) NoAnswer();
        hv::forms::SleepDoEvents(interval, &Ctx().gb_EndProgram);
        if (Ctx().gb_EndProgram) NoAnswer();
    }
}

}  // namespace gdx::pages::calib
