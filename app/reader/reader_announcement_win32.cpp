/*
 * Raises UI Automation's notification event so that Windows screen readers speak a message while
 * the focus stays where it is. The functions of uiautomationcore.dll are looked up on first use
 * and shared through UiaCore::Get; a function that is absent leaves its pointer null, and each use
 * checks it. AnnounceToWindowsReaders makes a new AnnouncementProvider for each message, hosted by
 * the widget's top-level native window and named by the message. It raises the event with that
 * element, then drops its own reference, so the element lives on only through references UI
 * Automation took.
 */
#include "reader/reader_announcement.h"

#include <windows.h>  // before the other system headers, which need it

#include <oleauto.h>
#include <uiautomationcore.h>

#include <QWidget>
#include <atomic>

namespace wexlor {
namespace {

// UI Automation's numbers (uiautomationclient.h and the notification API of
// Windows 10, which MinGW's headers lack).
constexpr PROPERTYID kNameProperty = 30005;
constexpr PROPERTYID kControlTypeProperty = 30003;
constexpr PROPERTYID kLiveSettingProperty = 30135;
constexpr long kTextControlType = 50020;
constexpr long kPoliteLiveSetting = 1;
constexpr int kActionCompleted = 2;  // NotificationKind
constexpr int kMostRecent = 3;  // NotificationProcessing: a newer result replaces one not yet spoken

// uiautomationcore.dll's functions, looked up: MinGW has no import library
// for it, and the notification event exists since Windows 10 1709 only.
struct UiaCore {
    using HostProvider = HRESULT(WINAPI*)(HWND, IRawElementProviderSimple**);
    using ClientsListening = BOOL(WINAPI*)();
    using RaiseNotification = HRESULT(WINAPI*)(IRawElementProviderSimple*, int, int, BSTR, BSTR);
    // Each stays null when the library or that export is missing.
    HostProvider host_provider = nullptr;
    ClientsListening clients_listening = nullptr;
    RaiseNotification raise_notification = nullptr;

    // The library is never freed, so the looked-up pointers stay valid for the rest of the
    // process.
    UiaCore()
    {
        if (HMODULE core = LoadLibraryW(L"uiautomationcore.dll")) {
            host_provider = reinterpret_cast<HostProvider>(
                reinterpret_cast<void*>(GetProcAddress(core, "UiaHostProviderFromHwnd")));
            clients_listening = reinterpret_cast<ClientsListening>(
                reinterpret_cast<void*>(GetProcAddress(core, "UiaClientsAreListening")));
            raise_notification = reinterpret_cast<RaiseNotification>(
                reinterpret_cast<void*>(GetProcAddress(core, "UiaRaiseNotificationEvent")));
        }
    }
    static const UiaCore& Get()
    {
        // A function-local static is built once, on the first call, even when several threads call
        // at once.
        static const UiaCore core;
        return core;
    }
};

// An element of its own, not part of Qt's tree: its answers never change,
// so UI Automation may ask them from any thread.
class AnnouncementProvider final : public IRawElementProviderSimple {
public:
    // The message's UTF-16 units are copied with their length, so embedded zero characters are
    // kept; a failed allocation leaves name_ null.
    AnnouncementProvider(HWND hwnd, const QString& message)
        : hwnd_(hwnd),
          name_(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(message.utf16()), static_cast<UINT>(message.size())))
    {
    }
    ~AnnouncementProvider() { SysFreeString(name_); }
    AnnouncementProvider(const AnnouncementProvider&) = delete;
    AnnouncementProvider& operator=(const AnnouncementProvider&) = delete;

    // The element keeps ownership of this string, so it is valid only while the element lives.
    BSTR Name() const { return name_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IRawElementProviderSimple)) {
            *out = static_cast<IRawElementProviderSimple*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    // refs_ starts at 1 for the creator; the last Release, from any thread, deletes the element.
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* options) override
    {
        if (!options)
            return E_POINTER;
        *options = ProviderOptions_ServerSideProvider;
        return S_OK;
    }
    // A null pattern with S_OK answers that the element supports no control patterns.
    HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID, IUnknown** pattern) override
    {
        if (!pattern)
            return E_POINTER;
        *pattern = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID id, VARIANT* value) override
    {
        if (!value)
            return E_POINTER;
        // Properties left unset stay VT_EMPTY after this.
        VariantInit(value);
        switch (id) {
        case kNameProperty:
            value->vt = VT_BSTR;
            // The caller frees the VARIANT, so it gets a copy and never name_ itself; a null name_
            // gives a null, empty, string.
            value->bstrVal = SysAllocStringLen(name_, SysStringLen(name_));
            return value->bstrVal || !name_ ? S_OK : E_OUTOFMEMORY;
        case kControlTypeProperty:
            value->vt = VT_I4;
            value->lVal = kTextControlType;
            return S_OK;
        case kLiveSettingProperty:
            value->vt = VT_I4;
            value->lVal = kPoliteLiveSetting;
            return S_OK;
        default:
            return S_OK;  // VT_EMPTY: UI Automation answers for it
        }
    }
    HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** host) override
    {
        if (!host)
            return E_POINTER;
        *host = nullptr;
        const UiaCore& core = UiaCore::Get();
        // Without UiaHostProviderFromHwnd the host stays null and the call still succeeds.
        return core.host_provider ? core.host_provider(hwnd_, host) : S_OK;
    }

private:
    std::atomic<ULONG> refs_{1};
    HWND hwnd_;
    BSTR name_;
};

}  // namespace

IRawElementProviderSimple* AnnouncementElement(void* hwnd, const QString& message)
{
    return new AnnouncementProvider(static_cast<HWND>(hwnd), message);
}

bool AnnounceToWindowsReaders(QWidget* window, const QString& message)
{
    const UiaCore& core = UiaCore::Get();
    // If UiaClientsAreListening is missing, the event is raised anyway.
    if (!window || !core.raise_notification || (core.clients_listening && !core.clients_listening()))
        return false;
    // winId gives the top-level window a native handle if it has none yet.
    auto* element = new AnnouncementProvider(reinterpret_cast<HWND>(window->window()->winId()), message);
    BSTR activity = SysAllocString(L"Wexlor.CommandResult");
    const HRESULT raised = core.raise_notification(element, kActionCompleted, kMostRecent, element->Name(), activity);
    SysFreeString(activity);
    // Drops the creator's reference once the call has returned.
    element->Release();
    return SUCCEEDED(raised);
}

}  // namespace wexlor
