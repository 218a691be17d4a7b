#include "container/refused_classes.h"

#include <objbase.h>

#include <cwchar>
#include <iterator>
#include <utility>

#include "common/holders.h"
#include "container/ole_object_classes.h"

namespace rv {

namespace {

constexpr DWORD kCompatKillBit = 0x400;
constexpr wchar_t kCompatibilityFlags[] = L"Compatibility Flags";
// The keys that hold the flags, one subkey per class named by its GUID.
constexpr const wchar_t* kCompatibilityKeys[] = {
    L"SOFTWARE\\Microsoft\\Internet Explorer\\ActiveX Compatibility",
    L"SOFTWARE\\Microsoft\\Office\\Common\\COM Compatibility",
};
constexpr std::size_t kPlaces = std::size(kCompatibilityKeys);
// The topmost key a watch may start from: every machine has it.
constexpr std::size_t kSoftwareKeyLength = 8;  // "SOFTWARE"
// Room for the longest key above, a backslash and a GUID in braces.
constexpr std::size_t kKeyNameSize = 128;
// Answers kept; when all are taken, the oldest answer gives way.
constexpr std::size_t kKeptAnswers = 32;

// What one of the keys says of a class.
enum class Flag { Clear, Killed, Unknown };

Flag FlagOf(HKEY key, const wchar_t* subKey) {
    DWORD flags = 0, size = sizeof flags;
    switch (RegGetValueW(key, subKey, kCompatibilityFlags, RRF_RT_REG_DWORD, nullptr, &flags, &size)) {
        case ERROR_SUCCESS: return (flags & kCompatKillBit) ? Flag::Killed : Flag::Clear;
        case ERROR_FILE_NOT_FOUND:    // no key for the class, or no flags in it
        case ERROR_UNSUPPORTED_TYPE:  // flags that are no number
            return Flag::Clear;
        default: return Flag::Unknown;  // unreadable just now: not killed, and not kept
    }
}

// The answer of the keys: killed when any says so; known when all could be
// read (an answer of killed is worth keeping all the same).
struct Verdict {
    bool killed = false;
    bool known = true;
    void Add(Flag flag) {
        killed = killed || flag == Flag::Killed;
        known = known && flag != Flag::Unknown;
    }
    void Add(const Verdict& other) {
        killed = killed || other.killed;
        known = known && other.known;
    }
};

struct Answer {
    CLSID clsid;
    ClassRefusal refusal;
};

// Each of the keys is watched from the nearest key that exists on the way to
// it (the key itself once it exists), with everything below it, and from
// that key's parent for subkeys made or removed, which tells of the watched
// key's own removal (Wine does not signal a watched key that is deleted).
constexpr std::size_t kWatchesPerPlace = 2;
// And the classes root's "CLSID", with everything below it: the classes'
// servers, marks and TreatAs keys.
constexpr std::size_t kMaxWatches = kPlaces * kWatchesPerPlace + 1;
constexpr wchar_t kClassesKey[] = L"CLSID";

// One watch: the key watched and the event its changes signal.
struct KeyWatch {
    UniqueHkey key;
    UniqueHandleObject changed;
};

// The watches and the answers given since they began; nothing is watched
// while `watches` is 0. Each watch has an event of its own: setting up a
// watch resets the event it is given, and a watch that has fired is spent,
// so an event shared by several would lose a change made while the later
// ones are set up.
struct RefusedClassCache {
    SRWLOCK lock = SRWLOCK_INIT;
    std::size_t watches = 0;
    // When the watches were last found unfired (or began), in GetTickCount64's time.
    ULONGLONG checkedAt = 0;
    KeyWatch watched[kMaxWatches];
    // Each place's key while it exists (one of the watched keys), else null.
    HKEY placeKeys[kPlaces] = {};
    // The classes root's "CLSID" (one of the watched keys).
    HKEY classesKey = nullptr;
    Answer answers[kKeptAnswers] = {};
    std::size_t kept = 0;
    std::size_t next = 0;  // where the next answer goes once all are taken
};

constinit RefusedClassCache g_cache;

// Watches `key`, which the cache owns from now on.
bool Watch(RefusedClassCache& cache, UniqueHkey key, BOOL subtree, DWORD filter) {
    KeyWatch& watch = cache.watched[cache.watches++];
    watch.key = std::move(key);
    watch.changed.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!watch.changed) return false;
    HKEY const watched = watch.key.Get();
    HANDLE const changed = watch.changed.Get();
    // Independent of this thread: the host may end it while the watch goes on.
    LSTATUS status = RegNotifyChangeKeyValue(watched, subtree, filter | REG_NOTIFY_THREAD_AGNOSTIC, changed, TRUE);
    // Systems before Windows 8 know no such flag; there the end of the thread
    // signals the event, which only drops what is kept.
    if (status == ERROR_INVALID_PARAMETER) status = RegNotifyChangeKeyValue(watched, subtree, filter, changed, TRUE);
    return status == ERROR_SUCCESS;
}

UniqueHkey OpenKey(HKEY root, const wchar_t* name) {
    HKEY key = nullptr;
    return UniqueHkey(RegOpenKeyExW(root, name, 0, KEY_READ, &key) == ERROR_SUCCESS ? key : nullptr);
}

UniqueHkey OpenMachineKey(const wchar_t* name) { return OpenKey(HKEY_LOCAL_MACHINE, name); }

// Cuts the last component off the key name; false when it has only one.
bool ToParent(wchar_t* name) {
    wchar_t* const cut = std::wcsrchr(name, L'\\');
    if (!cut) return false;
    *cut = L'\0';
    return true;
}

bool WatchPlace(RefusedClassCache& cache, std::size_t place) {
    wchar_t name[kKeyNameSize] = {};
    if (std::wcslen(kCompatibilityKeys[place]) >= std::size(name)) return false;
    std::wcscpy(name, kCompatibilityKeys[place]);
    bool exists = true;
    UniqueHkey nearest;
    while (!(nearest = OpenMachineKey(name))) {
        if (std::wcslen(name) <= kSoftwareKeyLength || !ToParent(name)) return false;
        exists = false;
    }
    if (exists) cache.placeKeys[place] = nearest.Get();
    if (!Watch(cache, std::move(nearest), TRUE, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET)) return false;
    if (!ToParent(name)) return true;
    UniqueHkey parent = OpenMachineKey(name);
    return parent && Watch(cache, std::move(parent), FALSE, REG_NOTIFY_CHANGE_NAME);
}

void Disarm(RefusedClassCache& cache) {
    for (std::size_t n = 0; n < cache.watches; ++n) cache.watched[n] = KeyWatch{};
    cache.watches = 0;
    for (HKEY& key : cache.placeKeys) key = nullptr;
    cache.classesKey = nullptr;
    cache.kept = cache.next = 0;
}

// Starts the watches before anything is read, so that every change after a
// read signals; false (and nothing watched) when they cannot be set up.
bool Arm(RefusedClassCache& cache) {
    bool armed = true;
    for (std::size_t place = 0; armed && place < kPlaces; ++place) armed = WatchPlace(cache, place);
    if (armed) {
        UniqueHkey classes = OpenKey(HKEY_CLASSES_ROOT, kClassesKey);
        cache.classesKey = classes.Get();
        armed = classes && Watch(cache, std::move(classes), TRUE, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET);
    }
    if (!armed) Disarm(cache);
    return armed;
}

// Keeps the keys watched: true while the watches hold and nothing changed
// since they began (as far as asked within the last kClassRefusalRecheckMs);
// else drops them and starts them afresh, true when that succeeds (the kept
// answers then no longer count).
bool KeepWatching(RefusedClassCache& cache) {
    const ULONGLONG now = GetTickCount64();
    if (cache.watches && now - cache.checkedAt < kClassRefusalRecheckMs) return true;
    if (cache.watches) {
        // The events as the wait takes them; the watches keep owning them.
        HANDLE changed[kMaxWatches] = {};
        for (std::size_t n = 0; n < cache.watches; ++n) changed[n] = cache.watched[n].changed.Get();
        if (WaitForMultipleObjects(DWORD(cache.watches), changed, FALSE, 0) == WAIT_TIMEOUT) {
            cache.checkedAt = now;
            return true;
        }
    }
    Disarm(cache);
    if (!Arm(cache)) return false;
    cache.checkedAt = now;
    return true;
}

const Answer* KeptAnswer(const RefusedClassCache& cache, REFCLSID clsid) {
    for (std::size_t i = 0; i < cache.kept; ++i)
        if (IsEqualCLSID(cache.answers[i].clsid, clsid)) return &cache.answers[i];
    return nullptr;
}

void Keep(RefusedClassCache& cache, REFCLSID clsid, ClassRefusal refusal) {
    std::size_t slot = cache.kept;
    if (slot < kKeptAnswers) {
        ++cache.kept;
    } else {
        slot = cache.next;
        cache.next = (cache.next + 1) % kKeptAnswers;
    }
    cache.answers[slot] = {clsid, refusal};
}

// Asks the keys themselves, through the local machine's hive as mapped now.
Verdict ReadUnwatched(const wchar_t* guid) {
    Verdict verdict;
    for (const wchar_t* place : kCompatibilityKeys) {
        wchar_t name[kKeyNameSize] = {};
        if (std::wcslen(place) + 1 + std::wcslen(guid) >= std::size(name)) continue;
        std::wcscpy(name, place);
        std::wcscat(name, L"\\");
        std::wcscat(name, guid);
        verdict.Add(FlagOf(HKEY_LOCAL_MACHINE, name));
    }
    return verdict;
}

// Asks the watched keys; a key that does not exist holds no flag.
Verdict ReadWatched(const RefusedClassCache& cache, const wchar_t* guid) {
    Verdict verdict;
    for (HKEY place : cache.placeKeys)
        if (place) verdict.Add(FlagOf(place, guid));
    return verdict;
}

}  // namespace

ClassRefusal RefusalOfClass(REFCLSID clsid) {
    ExclusiveSrwLock lock(g_cache.lock);
    const bool watching = KeepWatching(g_cache);
    if (watching)
        if (const Answer* kept = KeptAnswer(g_cache, clsid)) return kept->refusal;
    const auto flags = [&](REFCLSID asked) {
        wchar_t guid[40] = {};
        if (!StringFromGUID2(asked, guid, int(std::size(guid)))) return Verdict{false, false};
        return watching ? ReadWatched(g_cache, guid) : ReadUnwatched(guid);
    };
    // OLE makes the class the named one is treated as: that class's server
    // is the one that would run.
    CLSID made = clsid;
    if (FAILED(CoGetTreatAsClass(clsid, &made))) made = clsid;
    Verdict verdict = flags(clsid);
    if (!IsEqualCLSID(made, clsid)) verdict.Add(flags(made));

    ClassRefusal refusal = ClassRefusal::Killed;
    bool keep = true;
    if (!verdict.killed) {
        UniqueHkey unwatched;
        if (!watching) unwatched = OpenKey(HKEY_CLASSES_ROOT, kClassesKey);
        const ClassKind kind = KindOfClass(watching ? g_cache.classesKey : unwatched.Get(), made);
        // A class whose key cannot be read is refused for now, and asked again next time.
        refusal = kind == ClassKind::NotOleObject || kind == ClassKind::Unreadable ? ClassRefusal::NotOleObject
                                                                                   : ClassRefusal::None;
        keep = verdict.known && kind != ClassKind::Unreadable;
    }
    if (watching && keep) Keep(g_cache, clsid, refusal);
    return refusal;
}

ClassRefusal RefusalOfFileClass(const wchar_t* fileName, CLSID* found) {
    CLSID clsid = CLSID_NULL;
    const bool known = fileName && SUCCEEDED(GetClassFile(fileName, &clsid));
    if (found) *found = known ? clsid : CLSID_NULL;
    return known ? RefusalOfClass(clsid) : ClassRefusal::None;
}

void ForgetClassRefusals() {
    ExclusiveSrwLock lock(g_cache.lock);
    Disarm(g_cache);
}

}  // namespace rv
