// lifecycle: the module loads, is used and frees again and again, and keeps nothing (no TLS
// slot, handle or heap) once freed; thousands of effects and pages are created and released in
// random interface orders, every count is the one expected, every object's identity is one
// pointer, and what the process holds afterwards (heap, handles, memory) is what it held
// before. An object that outlives its last Release shows as heap that does not come back.
#include <algorithm>

#include "ProcessFigures.h"
#include "RandomValues.h"
#include "Validation.h"

namespace vemra::validate {

namespace {

struct Held {
    IUnknown* face;
};

// One object through a random life: created for a random identity, asked for others (and for
// refused ones) through whichever interface it has at hand, counted up and down, released in
// a random order. Returns false after reporting what went wrong.
bool LiveOneObject(CheckContext& c, Random& random, REFCLSID classId,
                   const std::vector<GUID>& answered, const char* kind, long index) {
    const GUID& first = answered[random() % answered.size()];
    Doing(kind[0] == 'e' ? "creating an effect" : "creating a page");
    auto* created = static_cast<IUnknown*>(c.target.Create(classId, first));
    if (!created) {
        c.result.Fail(Format("%s %ld: the class factory created none", kind, index));
        return false;
    }
    std::vector<IUnknown*> held{created};
    ULONG count = 1;
    IUnknown* identity = nullptr;
    Doing(kind[0] == 'e' ? "QueryInterface of an effect" : "QueryInterface of a page");
    if (FAILED(created->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))) ||
        !identity) {
        c.result.Fail(Format("%s %ld: no IUnknown", kind, index));
        return false;
    }
    held.push_back(identity);
    ++count;
    bool good = true;
    const int steps = 4 + static_cast<int>(random() % 12);
    for (int step = 0; step < steps && good; ++step) {
        IUnknown* through = held[random() % held.size()];
        switch (random() % 4) {
        case 0: {  // an identity it answers
            const GUID& iid = answered[random() % answered.size()];
            void* out = nullptr;
            const HRESULT hr = through->QueryInterface(iid, &out);
            if (hr != S_OK || !out) {
                c.result.Fail(Format(
                    "%s %ld: QueryInterface refused an identity it answered before (0x%08lx)", kind,
                    index, static_cast<unsigned long>(hr)));
                good = false;
                break;
            }
            held.push_back(static_cast<IUnknown*>(out));
            ++count;
            if (IsEqualGUID(iid, IID_IUnknown) && out != identity) {
                c.result.Fail(
                    Format("%s %ld: QueryInterface for IUnknown gave two pointers", kind, index));
                good = false;
            }
            break;
        }
        case 1: {  // one it must refuse
            const GUID& iid = RefusedInterfaces()[random() % RefusedInterfaces().size()];
            void* out = reinterpret_cast<void*>(1);
            const HRESULT hr = through->QueryInterface(iid, &out);
            if (hr != E_NOINTERFACE || out != nullptr) {
                c.result.Fail(
                    Format("%s %ld: a refused QueryInterface gave 0x%08lx and %s out pointer", kind,
                           index, static_cast<unsigned long>(hr), out ? "a non-null" : "a null"));
                if (SUCCEEDED(hr) && out) {
                    held.push_back(static_cast<IUnknown*>(out));
                    ++count;
                }
                good = false;
            }
            break;
        }
        case 2: {
            const ULONG got = through->AddRef();
            held.push_back(through);
            if (got != ++count) {
                c.result.Fail(
                    Format("%s %ld: AddRef gave %lu, expected %lu", kind, index, got, count));
                good = false;
            }
            break;
        }
        default:
            if (held.size() > 2) {
                const size_t at = random() % held.size();
                IUnknown* face = held[at];
                held.erase(held.begin() + static_cast<long>(at));
                const ULONG got = face->Release();
                if (got != --count) {
                    c.result.Fail(
                        Format("%s %ld: Release gave %lu, expected %lu", kind, index, got, count));
                    good = false;
                }
            }
            break;
        }
    }
    std::shuffle(held.begin(), held.end(), random);
    Doing(kind[0] == 'e' ? "releasing an effect" : "releasing a page");
    for (size_t i = 0; i < held.size(); ++i) {
        const ULONG got = held[i]->Release();
        const ULONG expected = static_cast<ULONG>(held.size() - 1 - i);
        if (good && got != expected) {
            c.result.Fail(Format("%s %ld: %s gave %lu, expected %lu", kind, index,
                                 expected == 0 ? "the last Release" : "Release", got, expected));
            good = false;
            if (got == 0) return false;  // dead already: the rest would touch freed memory
        }
    }
    return good;
}

std::string Growth(const char* what, std::int64_t before, std::int64_t after, const char* unit) {
    return Format("%s %+lld%s", what, static_cast<long long>(after - before), unit);
}

// Load and free cycles by level. From level 3 on, enough that a module keeping one TLS slot per
// load uses up the process's slots (1088 under Wine and Windows) within the check.
constexpr long kLoadsByLevel[5] = {8, 32, 1100, 1100, 2048};

// One of the process's figures through the load and free cycles. Something kept at every load
// makes it rise at (nearly) every cycle; what the system fills once, or gives and takes back,
// does not.
struct KeptFigure {
    KeptFigure(const char* name, std::int64_t start) : what(name), first(start), last(start) {}
    void After(std::int64_t value) {
        if (value > last) ++rises;
        last = value;
        ++cycles;
    }
    std::int64_t Growth() const { return last - first; }
    // Higher at the end, and risen at half the cycles or more.
    bool KeptPerLoad() const { return Growth() > 0 && 2 * rises >= cycles; }

    const char* what;
    std::int64_t first, last;
    long rises = 0;
    long cycles = 0;
};

}  // namespace

void LifecycleCheck(CheckContext& c) {
    Random random(c.seed);

    // ---- The module, loaded, used and freed ---------------------------------------------
    // A module must keep nothing once it is freed: hosts load and free plug-ins over and over
    // (scans, rescans, projects opened and closed). Each cycle loads it, processes a buffer
    // through a new effect, creates a page, frees it, and counts what the process holds.
    const long loads = kLoadsByLevel[c.level - 1];
    auto loadCycle = [&](long round) {
        c.target.Load();
        {
            ComRef<IInPlaceEffect> effect = c.target.NewEffect();
            ComRef<IEffectPage> page = c.target.NewPage();
            if (!effect) c.result.Fail(Format("load %ld: no effect from the class factory", round));
            if (c.target.hasPage() && !page)
                c.result.Fail(Format("load %ld: no page from the class factory", round));
            if (effect) {
                const WAVEFORMATEX format = FloatHeader(2, 48000);
                float samples[2 * 64] = {};
                Doing("SetFormat and Process after a load");
                effect->SetFormat(&format);
                effect->Process(samples, 64);
            }
        }
        Doing("FreeLibrary of the plug-in");
        c.target.Free();
        if (GetModuleHandleA(c.target.path().c_str()))
            c.result.Fail(Format("load %ld: the module stays loaded after FreeLibrary", round));
    };
    c.target.Free();
    loadCycle(0);  // what the first load leaves for good (the system's own caches) is not a leak
    ProcessFigures figures = MeasureProcess();
    KeptFigure slots("TLS slots", figures.tlsSlot), handles("handles", figures.handles),
        heap("heap bytes", figures.heapBytes);
    for (long round = 1; round <= loads && !c.result.failed(); ++round) {
        loadCycle(round);
        figures = MeasureProcess();
        if (figures.tlsSlot < 0) {
            c.result.Fail(Format("no TLS slot is left after %ld loads and frees", round));
            break;
        }
        slots.After(figures.tlsSlot);
        handles.After(figures.handles);
        heap.After(figures.heapBytes);
    }
    c.target.Load();
    for (const KeptFigure* kept : {&slots, &handles, &heap}) {
        if (kept->first < 0) continue;  // not countable here
        if (kept->KeptPerLoad())
            c.result.Fail(
                Format("%s kept at each load and free: %lld a load, %+lld over %ld loads, rising "
                       "at %ld of them",
                       kept->what, static_cast<long long>(kept->Growth() / kept->cycles),
                       static_cast<long long>(kept->Growth()), kept->cycles, kept->rises));
    }
    c.result.Figure(Format("%ld loads and frees: ", slots.cycles) +
                    Growth("TLS slots", slots.first, slots.last, "") + ", " +
                    (handles.first < 0 ? std::string("handles not countable")
                                       : Growth("handles", handles.first, handles.last, "")) +
                    ", " + Growth("heap", heap.first, heap.last, " B"));

    // ---- Objects -----------------------------------------------------------------------
    // A first round of each kind fills what the module keeps for good (the automation
    // description, class registrations) before anything is measured.
    Random warmup(c.seed + 1);
    LiveOneObject(c, warmup, c.target.effectClass(), EffectInterfaces(), "effect", -1);
    if (c.target.hasPage())
        LiveOneObject(c, warmup, c.target.pageClass(), PageInterfaces(), "page", -1);
    {
        ComRef<IInPlaceEffect> effect = c.target.NewEffect();
        ComRef<IDispatch> dispatch;
        if (effect && SUCCEEDED(effect->QueryInterface(IID_IDispatch, dispatch.OutVoid())) &&
            dispatch) {
            UINT infos = 0;
            dispatch->GetTypeInfoCount(&infos);
        }
    }

    const long objects = 1000 * c.Scale();
    long effects = 0, pages = 0, lingering = 0;
    const ProcessFigures before = MeasureProcess();
    for (long i = 0; i < objects && !c.result.failed(); ++i) {
        const bool page = c.target.hasPage() && (random() & 1);
        // Every 25th object lives alone between two measures: its memory must all come back.
        const bool measured = i % 25 == 0;
        const std::int64_t heapBefore = measured ? MeasureHeaps().heapBytes : 0;
        if (page) {
            LiveOneObject(c, random, c.target.pageClass(), PageInterfaces(), "page", pages++);
        } else {
            LiveOneObject(c, random, c.target.effectClass(), EffectInterfaces(), "effect",
                          effects++);
        }
        if (measured) {
            const std::int64_t left = MeasureHeaps().heapBytes - heapBefore;
            if (left > 0 && lingering++ == 0)
                c.result.Fail(Format("%s %ld left %lld heap bytes behind after its last Release",
                                     page ? "page" : "effect", page ? pages - 1 : effects - 1,
                                     static_cast<long long>(left)));
        }
    }
    // Many alive at once, released in another order than they were made.
    std::vector<IUnknown*> alive;
    const long crowd = 64 * c.Scale();
    for (long i = 0; i < crowd; ++i) {
        const bool page = c.target.hasPage() && (random() & 1);
        auto* object =
            static_cast<IUnknown*>(page ? c.target.Create(c.target.pageClass(), IID_IUnknown)
                                        : c.target.Create(c.target.effectClass(), IID_IUnknown));
        if (object) alive.push_back(object);
    }
    std::shuffle(alive.begin(), alive.end(), random);
    Doing("releasing a crowd of objects");
    for (IUnknown* object : alive) object->Release();
    alive.clear();
    alive.shrink_to_fit();
    const ProcessFigures after = MeasureProcess();

    c.result.Figure(
        Format("%ld effects and %ld pages one by one, %ld at once: ", effects, pages, crowd) +
        Growth("heap", before.heapBytes, after.heapBytes, " B") + ", " +
        Growth("handles", before.handles, after.handles, "") + ", " +
        Growth("private", before.privateBytes / 1024, after.privateBytes / 1024, " KiB"));
    if (lingering > 1)
        c.result.Fail(Format("%ld of the objects measured alone left heap behind", lingering));
    if (after.heapBytes > before.heapBytes)
        c.result.Fail(
            Format("%lld heap bytes in %lld blocks still held after every object was released",
                   static_cast<long long>(after.heapBytes - before.heapBytes),
                   static_cast<long long>(after.heapBlocks - before.heapBlocks)));
    if (before.handles >= 0 && after.handles > before.handles)
        c.result.Fail(Format("%lld handles still held after every object was released",
                             static_cast<long long>(after.handles - before.handles)));
    if (before.handles < 0) c.result.Figure("handles not countable here");
}

}  // namespace vemra::validate
