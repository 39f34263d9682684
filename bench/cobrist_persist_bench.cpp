// Saving and loading a world of 16,000 boxes through the persist client
// manager, as the engine does it with a save file, against what the same
// bytes cost on their own: the load against reading the save file, the save
// (block and world file) against writing the bytes of both files and syncing
// each. The read takes the bytes from the page cache into memory the process
// already holds, after the processor's caches have been emptied: a load
// finds its bytes in memory, never in the cache, since its own data is
// several times the cache, and a read that found whatever the benchmark
// before it had left swung by a factor of two. Every load starts from a new
// brush database, every save from one that has loaded the world. A run fails
// when a load does not give back every box, when a save does not write
// exactly the bytes of the reference save, or when the load takes more than
// 20 times the read or the save more than twice the write. The times are
// wall-clock times: a sync waits for the disk.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Cobrist/ieditwr.h"
#include "bench_support.h"
#include "comtools/apis/aggmember.h"
#include "comtools/apis/ipointer.h"
#include "comtools/apis/objmodel.h"
#include "framework/persist.h"
#include "framework/project.h"
#include "quillon/appobj.h"
#include "quillon/nxstream.h"
#include "quillon/str.h"

namespace {

constexpr int kBoxes = 16000;
constexpr double kLoadLimit = 20.0;
constexpr double kSaveLimit = 2.0;
constexpr int32_t kSaveFile = 1;

using tBytes = std::vector<uint8_t>;

// The files of the benchmark, in a folder of its own.
struct sFiles {
    std::string folder;
    std::string save;   // the save file
    std::string world;  // the world file that a save writes beside it
    std::string check;  // the save file of the checks
    // The copies of the save file and of the world file that the yardstick
    // writes.
    std::string copySave, copyWorld;
};

const sFiles& Files() {
    static const sFiles files = [] {
        char pattern[] = "/tmp/cobrist_persist_bench.XXXXXX";
        const char* folder = mkdtemp(pattern);
        if (folder == nullptr)
            std::abort();
        const std::string f(folder);
        return sFiles{f, f + "/save1.sav", f + "/save1.wld", f + "/check.sav", f + "/copy.sav", f + "/copy.wld"};
    }();
    return files;
}

// Names save file n "<folder>/save<n>.sav".
class cSaveFileNamer : public cCTSAO1<ISaveFileNamer, &IID_ISaveFileNamer> {
public:
    HRESULT GetFileSpec(int32_t saveFileID, cFileSpec* file) override {
        file->SetName((Files().folder + "/save" + std::to_string(saveFileID) + ".sav").c_str());
        return S_OK;
    }
};

class cProjectManager : public cAOM1<IProjectManager, &IID_IProjectManager, 1> {
public:
    cProjectManager() : cAOM1("Project Manager", 0x8000, nullptr) {}
    ~cProjectManager() override { m_pNamer->Release(); }
    HRESULT LoadProject(const cFileSpec&) override { return E_NOTIMPL; }
    ISaveFileNamer* GetSaveFileNamer() override {
        m_pNamer->AddRef();
        return m_pNamer;
    }

private:
    cSaveFileNamer* m_pNamer = new cSaveFileNamer;
};

// The brush database with a project manager, so that a save writes its
// world file too.
class cSavingWorld : public vrkbench::cBrushWorld {
public:
    cSavingWorld() : cBrushWorld([] { (new cProjectManager)->Release(); }) {}
};

IPersistClientManager* Persist() {
    cAutoIPtr<IPersistClientManager> manager(AppGetObj<IPersistClientManager>(IID_IPersistClientManager));
    return manager;  // the application object keeps it
}

// Boxes 2 units wide, 4 apart, on a cube.
void BuildBoxes(IEditorWR* wr, int n) {
    int side = 1;
    while (side * side * side < n)
        ++side;
    for (int i = 0; i < n; ++i) {
        IEditBrush* brush = wr->CreateBrush(kEBT_Solid, 0);
        brush->SetPosition(vec3f(4.0f * static_cast<float>(i % side), 4.0f * static_cast<float>(i / side % side),
                                 4.0f * static_cast<float>(i / (side * side))));
        brush->Release();
    }
}

tBytes ReadFile(const std::string& path) {
    tBytes bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return bytes;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        if (size > 0 && std::fseek(file, 0, SEEK_SET) == 0) {
            bytes.resize(static_cast<size_t>(size));
            bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
        }
    }
    std::fclose(file);
    return bytes;
}

// Calls `step(done)`, a read or a write of the bytes from `done` on, until
// `size` bytes have gone through; false when a call takes none.
template <typename tStep>
bool TransferAll(size_t size, tStep step) {
    for (size_t done = 0; done < size;) {
        const ssize_t moved = step(done);
        if (moved <= 0)
            return false;
        done += static_cast<size_t>(moved);
    }
    return true;
}

// Reads the file into `bytes`, which already has the file's size.
bool ReadInto(const std::string& path, tBytes& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    const bool ok =
        TransferAll(bytes.size(), [&](size_t done) { return ::read(fd, bytes.data() + done, bytes.size() - done); });
    return ::close(fd) == 0 && ok;
}

// Reads through memory several times the size of a last-level cache, so that
// what is read next comes from memory.
void EmptyCaches() {
    static const tBytes filler(size_t{256} << 20, 1);
    uint64_t sum = 0;
    for (size_t i = 0; i < filler.size(); i += 64)
        sum += filler[i];
    benchmark::DoNotOptimize(sum);
}

// Writes the bytes and syncs them to the disk.
bool WriteAndSync(const std::string& path, const tBytes& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool ok =
        TransferAll(bytes.size(), [&](size_t done) { return ::write(fd, bytes.data() + done, bytes.size() - done); }) &&
        ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

void Save(const std::string& path) {
    cFileSpec file;
    file.SetName(path.c_str());
    cAutoIPtr<INxStream> stream(CreateNxStreamFromFile(file, "wb"));
    if (stream != nullptr)
        Persist()->SaveAll(kSaveFile, stream);
}

void Load(const std::string& path) {
    cFileSpec file;
    file.SetName(path.c_str());
    cAutoIPtr<INxStream> stream(CreateNxStreamFromFile(file, "rb"));
    if (stream != nullptr)
        Persist()->LoadAll(kSaveFile, stream);
}

// The reference save: the bytes of the save file and of its world file as a
// world that loaded the boxes writes them.
struct sReference {
    tBytes save, world;
};

const sReference& Reference() {
    static const sReference reference = [] {
        {
            cSavingWorld built;
            BuildBoxes(built.WR(), kBoxes);
            Save(Files().save);
        }
        cSavingWorld loaded;
        Load(Files().save);
        Save(Files().save);
        return sReference{ReadFile(Files().save), ReadFile(Files().world)};
    }();
    return reference;
}

void ExpectBytes(benchmark::State& state, const char* what, const tBytes& expected, const tBytes& actual) {
    vrkbench::ExpectCount(state, what, static_cast<int64_t>(expected.size()), static_cast<int64_t>(actual.size()));
    if (actual != expected)
        state.SkipWithError((std::string(what) + ": not the bytes of the reference save").c_str());
}

void BM_Load(benchmark::State& state) {
    const sReference& reference = Reference();
    cSavingWorld world;
    for (auto _ : state)
        Load(Files().save);
    vrkbench::ExpectCount(state, "brushes", kBoxes, world.CountBrushes(-1, 0));
    // The loaded world saves what was loaded.
    Save(Files().check);
    ExpectBytes(state, "save_bytes", reference.save, ReadFile(Files().check));
    vrkbench::SetPerItem(state, kBoxes);
}

void BM_Read(benchmark::State& state) {
    const sReference& reference = Reference();
    tBytes bytes(reference.save.size());  // zeroed, so its pages are mapped
    EmptyCaches();
    bool ok = true;
    for (auto _ : state)
        ok = ReadInto(Files().save, bytes) && ok;
    if (!ok)
        state.SkipWithError("the save file could not be read");
    ExpectBytes(state, "save_bytes", reference.save, bytes);
    vrkbench::SetPerItem(state, kBoxes);
}

void BM_Save(benchmark::State& state) {
    const sReference& reference = Reference();
    cSavingWorld world;
    Load(Files().save);
    for (auto _ : state)
        Save(Files().save);
    ExpectBytes(state, "save_bytes", reference.save, ReadFile(Files().save));
    ExpectBytes(state, "world_bytes", reference.world, ReadFile(Files().world));
    vrkbench::SetPerItem(state, kBoxes);
}

void BM_Write(benchmark::State& state) {
    const sReference& reference = Reference();
    bool ok = true;
    for (auto _ : state)
        ok = WriteAndSync(Files().copySave, reference.save) && WriteAndSync(Files().copyWorld, reference.world);
    if (!ok)
        state.SkipWithError("the bytes could not be written");
    ExpectBytes(state, "save_bytes", reference.save, ReadFile(Files().copySave));
    ExpectBytes(state, "world_bytes", reference.world, ReadFile(Files().copyWorld));
    vrkbench::SetPerItem(state, kBoxes);
}

BENCHMARK(BM_Load)->Apply(vrkbench::Measure)->UseRealTime()->Arg(kBoxes);
BENCHMARK(BM_Read)->Apply(vrkbench::Measure)->UseRealTime()->Arg(kBoxes);
BENCHMARK(BM_Save)->Apply(vrkbench::Measure)->UseRealTime()->Arg(kBoxes);
BENCHMARK(BM_Write)->Apply(vrkbench::Measure)->UseRealTime()->Arg(kBoxes);

std::string RunName(const char* benchmark) { return std::string(benchmark) + "/" + std::to_string(kBoxes); }

void RemoveFiles() {
    const sFiles& files = Files();
    for (const std::string& path : {files.save, files.world, files.check, files.copySave, files.copyWorld})
        std::remove(path.c_str());
    ::rmdir(files.folder.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    Reference();
    const int result = vrkbench::Main(
        argc, argv,
        {{RunName("BM_Read"), RunName("BM_Load"), kLoadLimit}, {RunName("BM_Write"), RunName("BM_Save"), kSaveLimit}});
    RemoveFiles();
    return result;
}
