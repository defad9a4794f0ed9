/*
 * Turns journalled calls into comparable text, prepares files and folders on disk, and surrounds a
 * test with runtime state that is set up before it and checked after it. SetUp points the
 * runtime's host root at a folder inside the test's scratch folder and notes the live handles;
 * TearDown compares the counts with that note. In between, WriteModel puts model files under the
 * root and LoadModel loads them by device path, so both depend on SetUp having run.
 */
#include "npu_test_support.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace npu_test {

std::string Show(const npu_host::Call &call)
{
    std::ostringstream out;
    out << npu_host::OpName(call.op) << "(";
    for (size_t i = 0; i < call.args.size(); ++i) {
        out << (i ? "," : "") << call.args[i];
    }
    out << ")";
    if (!call.text.empty()) {
        out << "'" << call.text << "'";
    }
    out << "=" << call.result << (call.faulted ? " faulted" : "");
    return out.str();
}

std::vector<std::string> ShowAll(const std::vector<npu_host::Call> &calls)
{
    std::vector<std::string> shown;
    for (const npu_host::Call &call : calls) {
        shown.push_back(Show(call));
    }
    return shown;
}

std::string TestScratchDir()
{
    // The test information is null outside a running test, so this may be called from a test or
    // its SetUp but not from static set-up.
    const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterised tests have slashes in their names, which would nest folders:
    // "Runs/NpuLongRun.KeepsFlatMemory/one_instance" becomes
    // "Runs_NpuLongRun.KeepsFlatMemory_one_instance".
    for (char &c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    std::filesystem::path dir = std::filesystem::path(MV_TEST_SCRATCH) / "platform" / name;
    // Drops what an earlier run left. A second call within one test also deletes the files that
    // test has written so far.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

void WriteText(const std::string &path, const std::string &text)
{
    WriteBytes(path, text.data(), text.size());
}

void WriteBytes(const std::string &path, const void *data, size_t size)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(static_cast<const char *>(data), static_cast<std::streamsize>(size));
    // A failed assertion returns from this helper alone; the calling test goes on.
    ASSERT_TRUE(stream.good()) << path;
}

Description::Description(const char *name, const char *path)
{
    record.modelName = name;
    record.modelPath = path;
    record.flag0 = false;
    record.text0 = "";
    record.text1 = "";
    record.flag1 = false;
    record.text2 = "";
    record.value0 = 1;
    record.value1 = 1;
    record.value2 = 3;
}

void NpuTest::SetUp()
{
    npu_host::Reset();
    scratch_ = TestScratchDir();
    root_ = scratch_ + "/root";
    std::filesystem::create_directories(root_);
    npu_host::SetHostRoot(root_);
    proxy_ = AiModelManagerProxy::GetInstance();
    ASSERT_NE(proxy_, nullptr);
    // Handles left by an earlier test are counted here, so TearDown blames a test just for its
    // own.
    liveAtStart_ = npu_host::Live();
    npu_host::Reset();
    npu_host::SetJournalEnabled(true);
}

void NpuTest::TearDown()
{
    npu_host::ClearFaults();
    // Reset keeps the switch, so without this the journal would stay on for whatever runs next in
    // the process.
    npu_host::SetJournalEnabled(false);
    npu_host::LiveCounts live = npu_host::Live();
    EXPECT_EQ(live.modelManagers, liveAtStart_.modelManagers) << "the test left a model manager";
    EXPECT_EQ(live.loadedModels, liveAtStart_.loadedModels) << "the test left a loaded model";
    EXPECT_EQ(live.tensors, liveAtStart_.tensors) << "the test left a tensor";
    EXPECT_EQ(live.tensorInfos, liveAtStart_.tensorInfos) << "the test left a tensor info";
    EXPECT_EQ(npu_host::Misuse().Total(), acceptedMisuse_) << "misuse the test did not mean";
}

void NpuTest::WriteModel(const std::string &devicePath, const std::string &text)
{
    WriteText(root_ + devicePath, text);
}

ORNU_ModelManager *NpuTest::LoadModel(const std::string &text, const char *name)
{
    const std::string path = std::string("/models/") + name + ".om";
    WriteModel(path, text);
    ORNU_ModelManager *manager = proxy_->ORNU_ModelManager_create(nullptr);
    EXPECT_NE(manager, nullptr);
    Description description(name, path.c_str());
    int result = proxy_->ORNU_ModelManager_loadFromModelDescriptions(manager, &description.record, 1);
    // An ASSERT cannot be used in a function that returns a value, so after a failed load the
    // caller still gets the manager and has to drop it.
    EXPECT_EQ(result, npu_host::kLoadOk) << npu_host::LastLoadError();
    return manager;
}

void NpuTest::DropManager(ORNU_ModelManager *manager)
{
    proxy_->ORNU_ModelManager_unloadModel(manager);
    proxy_->ORNU_ModelManager_destroy(manager);
}

} // namespace npu_test
