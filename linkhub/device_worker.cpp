// Worker threads of the device's long operations and their cooperative stop: an operation
// checks its worker's stop flag between steps and winds down by itself; no thread is killed,
// so a file save in progress always finishes.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "linkhub/device_work.h"
#include "linkhub/texts.h"
#include "platform/win/codepage.h"

#pragma GCC visibility push(hidden)

namespace hv::linkhub {

namespace {

// Keeps one slot per operation kind with the shared state of that kind's latest worker.
// StartWorker fills the slot and runs the body on a detached thread, where a thread-local pointer
// lets StopRequested find the flag of its own worker. StopDeviceOperation takes the state from the
// slot, sets the flag, waits for done and only then removes leftover groups. Slot and thread share
// ownership, so the state outlives a replacement in the slot.
struct Worker {
    std::atomic<bool> stop{false};
    std::mutex lock;  // guards done
    std::condition_variable ended;
    bool done = false;
};

// Must cover the WorkKind enumerators, whose values index slots directly.
constexpr size_t kKinds = 5;

std::mutex slotsLock;  // guards slots
std::array<std::shared_ptr<Worker>, kKinds> slots;
std::atomic<LONG> tempGroupCounter{0};
// Null on threads that StartWorker did not create, so StopRequested answers false there.
thread_local Worker* current = nullptr;

// Returns a copy of the pointer, so a caller can wait on the worker without holding slotsLock.
std::shared_ptr<Worker> Slot(WorkKind kind) {
    std::lock_guard hold(slotsLock);
    return slots[size_t(kind)];
}

// Removes the device's group of that name; S_FALSE when it has none.
HRESULT RemoveGroupNamed(IDevice* device, const std::u16string& name) {
    Bstr text{std::u16string_view(name)};
    ComPtr<IGroup> group;
    // A failed lookup counts as no group; S_FALSE is not a failure, so the caller's loop goes on
    // to the next name.
    if (FAILED(device->GetGroupByName(text.Get(), group.Put())) || !group) return S_FALSE;
    return device->RemoveGroup(group.Get());
}

}  // namespace

HRESULT StartWorker(WorkKind kind, std::function<void()> body) {
    auto worker = std::make_shared<Worker>();
    {
        std::lock_guard hold(slotsLock);
        // Published before the thread starts, so a stop that comes at once already finds the
        // worker.
        slots[size_t(kind)] = worker;
    }
    try {
        // The closure's own reference keeps current valid while body runs. body has to handle its
        // exceptions: one that leaves a thread function ends the process.
        std::thread([worker, body = std::move(body)] {
            current = worker.get();
            body();
            current = nullptr;
            {
                // Set under the lock so that a waiter between its check of done and its sleep
                // cannot miss the notification.
                std::lock_guard hold(worker->lock);
                worker->done = true;
            }
            worker->ended.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        std::lock_guard hold(slotsLock);
        // A concurrent start may have taken the slot already. A worker that never ran must not
        // stay, since its done never comes and a stop would wait the full 120 s.
        if (slots[size_t(kind)] == worker) slots[size_t(kind)] = nullptr;
        return E_SM_INTERNAL_ERROR;
    }
    return S_OK;
}

HRESULT AddTempGroup(IDevice* device, const std::u16string& name, LONG updateRate,
                     LONG clientHandle, ComPtr<IGroup>* group) {
    Bstr text{std::u16string_view(name)};
    *group = nullptr;
    return device->AddGroup2(text.Get(), 1, updateRate, clientHandle, 0, 0.1f, 0, group->Put());
}

std::u16string DeviceText(IDevice* device, HRESULT (IDevice::*get)(BSTR*)) {
    return ReadText(device, get).value_or(u"");
}

SafeArray StringArray(const std::vector<std::u16string>& texts) {
    SafeArray array(VT_BSTR, ULONG(texts.size()));
    for (LONG k = 0; k < LONG(texts.size()); ++k) {
        // SafeArrayPutElement stores its own copy of the string, so b may free its text each
        // round.
        Bstr b{std::u16string_view(texts[size_t(k)])};
        SafeArrayPutElement(array.Get(), &k, b.Get());
    }
    return array;
}

bool StopRequested() {
    return current && current->stop.load();
}

LONG NextTempGroupNumber() {
    // Gives the value before the increment: 0 first, then 1.
    return tempGroupCounter.fetch_add(1);
}

HRESULT StopDeviceOperation(IDevice* device, LONG type) {
    WorkKind kind;
    switch (type) {
        case CTX_Backup:
            kind = WorkKind::Backup;
            break;
        case CTX_Upload:
            kind = WorkKind::Upload;
            break;
        case CTX_UploadCfg:
            kind = WorkKind::UploadCfg;
            break;
        case CTX_Spectrum:
            kind = WorkKind::Spectrum;
            break;
        case CTX_ATP:
            kind = WorkKind::Atp;
            break;
        default:
            return S_OK;
    }
    // A finished worker stays in its slot with done set, so the wait returns at once; an empty
    // slot goes straight to the group removal.
    if (std::shared_ptr<Worker> worker = Slot(kind)) {
        worker->stop = true;
        std::unique_lock hold(worker->lock);
        // On a timeout the groups stay, as the operation may still be using them.
        if (!worker->ended.wait_for(hold, std::chrono::milliseconds(kStopWaitMs),
                                    [&] { return worker->done; }))
            return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
    }
    // The operation removes its groups as it winds down; these are what an earlier failure
    // of a removal may have left.
    const LONG last = tempGroupCounter.load() - 1;
    std::vector<std::u16string> names;
    switch (kind) {
        case WorkKind::Backup:
            // With the counter at 3, last is 2 and the name is Backup2.
            names = {u"Backup" + ToUtf16(std::to_string(last))};
            break;
        case WorkKind::Upload:
            names = {u"Upload"};
            break;
        case WorkKind::UploadCfg:
            names = {u"Dovikan" + ToUtf16(std::to_string(last))};
            break;
        case WorkKind::Spectrum:
            names = {u"Spectra", u"Spectra1", u"AmpVector"};
            break;
        case WorkKind::Atp:
            names = {u"ATC", u"ATCAmpVector"};
            break;
    }
    for (const std::u16string& name : names)
        if (HRESULT hr = RemoveGroupNamed(device, name); FAILED(hr)) return hr;
    return S_OK;
}

}  // namespace hv::linkhub

#pragma GCC visibility pop
