// Loading and unloading models, the tensor-information query, the recorded
// description and where device paths resolve.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "npu_test_support.h"

namespace {

using npu_test::Description;
using npu_test::NpuTest;

// Shapes are written as n, c, h, w. The two inputs differ only in their channels, 1 and 3, so
// inputs returned in the wrong order would be noticed.
const char kTwoInOneOut[] = "input 1 1 4 6\ninput 1 3 4 6\noutput 1 2 4 6\nengine zero\n";

class NpuLoad : public NpuTest {};

TEST_F(NpuLoad, LoadedModelAnswersTheTensorQueryWithItsShapesInOrder)
{
    ORNU_ModelManager *manager = LoadModel(kTwoInOneOut, "MvModel");
    EXPECT_EQ(npu_host::Live().loadedModels, 1);

    ORNU_ModelTensorInfo *info = proxy_->ORNU_ModelManager_getModelTensorInfo(manager, "MvModel");
    // Asserted, not just expected, because the lines below read through the pointer. The counts
    // are asserted for the same reason, before the arrays are indexed.
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->inputCount, 2);
    ASSERT_EQ(info->outputCount, 1);
    const ORNU_TensorShape in0 = info->inputShapes[0];
    const ORNU_TensorShape in1 = info->inputShapes[1];
    const ORNU_TensorShape out0 = info->outputShapes[0];
    EXPECT_EQ((std::vector<int>{in0.n, in0.c, in0.h, in0.w}), (std::vector<int>{1, 1, 4, 6}));
    EXPECT_EQ((std::vector<int>{in1.n, in1.c, in1.h, in1.w}), (std::vector<int>{1, 3, 4, 6}));
    EXPECT_EQ((std::vector<int>{out0.n, out0.c, out0.h, out0.w}), (std::vector<int>{1, 2, 4, 6}));
    // An info counts as live from the query until its release, apart from the model it describes.
    EXPECT_EQ(npu_host::Live().tensorInfos, 1);
    proxy_->ORNU_ModelManager_releaseModelTensorInfo(info);
    EXPECT_EQ(npu_host::Live().tensorInfos, 0);
    DropManager(manager);
    EXPECT_EQ(npu_host::Live().loadedModels, 0);
}

TEST_F(NpuLoad, EveryQueryGivesAFreshInfo)
{
    ORNU_ModelManager *manager = LoadModel(kTwoInOneOut, "MvModel");
    ORNU_ModelTensorInfo *first = proxy_->ORNU_ModelManager_getModelTensorInfo(manager, "MvModel");
    ORNU_ModelTensorInfo *second = proxy_->ORNU_ModelManager_getModelTensorInfo(manager, "MvModel");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // The shape arrays must be separate too, since otherwise releasing one info would take the
    // shapes away from the other.
    EXPECT_NE(first->inputShapes, second->inputShapes);
    EXPECT_EQ(npu_host::Live().tensorInfos, 2);
    proxy_->ORNU_ModelManager_releaseModelTensorInfo(first);
    // Read after the first info is released, to show that the second one still holds its own data.
    // The 3 is the channel count of the second input.
    EXPECT_EQ(second->inputShapes[1].c, 3);
    proxy_->ORNU_ModelManager_releaseModelTensorInfo(second);
    DropManager(manager);
}

TEST_F(NpuLoad, ModelWithoutTensorsHasNullShapeArrays)
{
    // An engine line alone makes a loadable model. Its info exists but has zero counts and null
    // arrays, so callers have to go by the counts before they touch a shape.
    ORNU_ModelManager *manager = LoadModel("engine zero\n", "Empty");
    ORNU_ModelTensorInfo *info = proxy_->ORNU_ModelManager_getModelTensorInfo(manager, "Empty");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->inputCount, 0);
    EXPECT_EQ(info->outputCount, 0);
    EXPECT_EQ(info->inputShapes, nullptr);
    EXPECT_EQ(info->outputShapes, nullptr);
    proxy_->ORNU_ModelManager_releaseModelTensorInfo(info);
    DropManager(manager);
}

TEST_F(NpuLoad, TensorQueryNeedsALiveLoadedManagerAndTheLoadedName)
{
    ORNU_ModelManager *loaded = LoadModel(kTwoInOneOut, "MvModel");
    ORNU_ModelManager *empty = proxy_->ORNU_ModelManager_create(nullptr);
    // The name has to match in full and in case: "mvmodel" and "MvModel2" both miss the loaded
    // "MvModel".
    EXPECT_EQ(proxy_->ORNU_ModelManager_getModelTensorInfo(loaded, "mvmodel"), nullptr);
    EXPECT_EQ(proxy_->ORNU_ModelManager_getModelTensorInfo(loaded, "MvModel2"), nullptr);
    EXPECT_EQ(proxy_->ORNU_ModelManager_getModelTensorInfo(loaded, ""), nullptr);
    EXPECT_EQ(proxy_->ORNU_ModelManager_getModelTensorInfo(loaded, nullptr), nullptr);
    // This manager is alive but has never loaded anything, so even a name that another manager
    // holds finds nothing.
    EXPECT_EQ(proxy_->ORNU_ModelManager_getModelTensorInfo(empty, "MvModel"), nullptr);
    EXPECT_EQ(proxy_->ORNU_ModelManager_getModelTensorInfo(nullptr, "MvModel"), nullptr);
    EXPECT_EQ(npu_host::Live().tensorInfos, 0);
    // From here on the pointer is stale. The query below returns null like the others, but it is
    // the one that counts as use after destroy.
    proxy_->ORNU_ModelManager_destroy(empty);
    EXPECT_EQ(proxy_->ORNU_ModelManager_getModelTensorInfo(empty, "MvModel"), nullptr);
    EXPECT_EQ(npu_host::Misuse().useAfterDestroy, 1);
    AcceptMisuse();
    DropManager(loaded);
}

TEST_F(NpuLoad, UnloadForgetsTheModelAndALaterLoadWorksAgain)
{
    ORNU_ModelManager *manager = LoadModel(kTwoInOneOut, "MvModel");
    EXPECT_EQ(proxy_->ORNU_ModelManager_unloadModel(manager), npu_host::kUnloadOk);
    EXPECT_EQ(npu_host::Live().loadedModels, 0);
    EXPECT_EQ(proxy_->ORNU_ModelManager_getModelTensorInfo(manager, "MvModel"), nullptr);
    // The manager outlives its model, so a second unload reports that nothing is loaded, not that
    // the manager is missing.
    EXPECT_EQ(proxy_->ORNU_ModelManager_unloadModel(manager), npu_host::kUnloadNotLoaded);

    // Name, path and shapes all differ from the first model, so an answer left over from it could
    // not pass the checks below.
    WriteModel("/models/other.om", "output 1 2 3 3\nengine zero\n");
    Description description("Other", "/models/other.om");
    ASSERT_EQ(proxy_->ORNU_ModelManager_loadFromModelDescriptions(manager, &description.record, 1),
              npu_host::kLoadOk);
    ORNU_ModelTensorInfo *info = proxy_->ORNU_ModelManager_getModelTensorInfo(manager, "Other");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->inputCount, 0);
    EXPECT_EQ(info->outputShapes[0].h, 3);
    proxy_->ORNU_ModelManager_releaseModelTensorInfo(info);
    // Destroys the manager as well, which makes the pointer stale for the next call.
    DropManager(manager);
    EXPECT_EQ(proxy_->ORNU_ModelManager_unloadModel(manager), npu_host::kUnloadNoManager);
    // Null gives the same code as a destroyed manager but is not counted, so useAfterDestroy stays
    // at 1.
    EXPECT_EQ(proxy_->ORNU_ModelManager_unloadModel(nullptr), npu_host::kUnloadNoManager);
    EXPECT_EQ(npu_host::Misuse().useAfterDestroy, 1);
    AcceptMisuse();
}

TEST_F(NpuLoad, DestroyingALoadedManagerUnloadsIt)
{
    ORNU_ModelManager *manager = LoadModel(kTwoInOneOut, "MvModel");
    // Destroyed without an unload first: the loaded model has to go with its manager, so both live
    // counts drop to 0.
    proxy_->ORNU_ModelManager_destroy(manager);
    EXPECT_EQ(npu_host::Live().loadedModels, 0);
    EXPECT_EQ(npu_host::Live().modelManagers, 0);
    EXPECT_EQ(npu_host::Misuse().doubleDestroys, 0);
}

TEST_F(NpuLoad, SecondLoadOnALoadedManagerIsRefusedAndTheFirstModelStays)
{
    ORNU_ModelManager *manager = LoadModel(kTwoInOneOut, "MvModel");
    // A valid file, so the load can only be refused because the manager is already occupied.
    WriteModel("/models/b.om", "engine zero\n");
    Description second("Second", "/models/b.om");
    EXPECT_EQ(proxy_->ORNU_ModelManager_loadFromModelDescriptions(manager, &second.record, 1),
              npu_host::kLoadAlreadyLoaded);
    // The error names the model that is in the way, not the one that was refused.
    EXPECT_NE(npu_host::LastLoadError().find("already holds 'MvModel'"), std::string::npos)
        << npu_host::LastLoadError();
    EXPECT_EQ(proxy_->ORNU_ModelManager_getModelTensorInfo(manager, "Second"), nullptr);
    ORNU_ModelTensorInfo *info = proxy_->ORNU_ModelManager_getModelTensorInfo(manager, "MvModel");
    ASSERT_NE(info, nullptr);
    // Two inputs identify the first model, as the second file declares none.
    EXPECT_EQ(info->inputCount, 2);
    proxy_->ORNU_ModelManager_releaseModelTensorInfo(info);
    EXPECT_EQ(npu_host::Live().loadedModels, 1);
    DropManager(manager);
}

TEST_F(NpuLoad, ManagersKeepTheirOwnModels)
{
    ORNU_ModelManager *first = LoadModel(kTwoInOneOut, "A");
    ORNU_ModelManager *second = LoadModel("output 1 2 1 1\nengine zero\n", "B");
    // Names are looked up within one manager, so neither finds the model that the other one holds.
    EXPECT_EQ(proxy_->ORNU_ModelManager_getModelTensorInfo(first, "B"), nullptr);
    EXPECT_EQ(proxy_->ORNU_ModelManager_getModelTensorInfo(second, "A"), nullptr);
    EXPECT_EQ(npu_host::Live().loadedModels, 2);
    // Dropping the first manager must leave the second one's model loaded, which the query below
    // confirms.
    DropManager(first);
    ORNU_ModelTensorInfo *info = proxy_->ORNU_ModelManager_getModelTensorInfo(second, "B");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->outputCount, 1);
    proxy_->ORNU_ModelManager_releaseModelTensorInfo(info);
    DropManager(second);
}

TEST_F(NpuLoad, RecordsTheDescriptionBytesAndStrings)
{
    WriteModel("/models/m.om", kTwoInOneOut);
    ORNU_ModelManager *manager = proxy_->ORNU_ModelManager_create(nullptr);
    Description description("MvModel", "/models/m.om");
    // These three fields are changed so that the record holds a null string, a set flag and a
    // number with four different bytes, each of which can be found again in the recorded copy.
    description.record.text1 = nullptr;
    description.record.flag1 = true;
    description.record.reserved = 0x01020304;
    ASSERT_EQ(proxy_->ORNU_ModelManager_loadFromModelDescriptions(manager, &description.record, 1),
              npu_host::kLoadOk);

    npu_host::SeenModelDescription seen = npu_host::LastModelDescription();
    ASSERT_TRUE(seen.seen);
    EXPECT_EQ(seen.count, 1);
    // Compares the record byte for byte, 72 bytes in all. It holds the strings as pointers, so
    // their contents are checked separately below.
    EXPECT_EQ(std::memcmp(seen.raw.data(), &description.record, 72), 0);
    EXPECT_EQ(seen.raw[40], 1);   // flag1
    // For 0x01020304 the lowest byte, 4, comes first at offset 68 and the highest, 1, last at
    // offset 71, where the 72 bytes end.
    EXPECT_EQ(seen.raw[68], 4);   // reserved, little-endian
    EXPECT_EQ(seen.raw[71], 1);
    EXPECT_EQ(seen.modelName, "MvModel");
    EXPECT_EQ(seen.modelPath, "/models/m.om");
    // The Set flags tell a null pointer from a string that was given: only text1, nulled above, is
    // reported as not set.
    EXPECT_TRUE(seen.modelNameSet);
    EXPECT_TRUE(seen.modelPathSet);
    EXPECT_TRUE(seen.text0Set);
    EXPECT_FALSE(seen.text1Set);
    EXPECT_TRUE(seen.text2Set);
    EXPECT_EQ(seen.text0, "");
    DropManager(manager);

    // The recorded description outlives the manager it was loaded into and is cleared only by the
    // reset.
    npu_host::Reset();
    EXPECT_FALSE(npu_host::LastModelDescription().seen);
}

TEST_F(NpuLoad, DescriptionIsRecordedEvenWhenTheLoadFails)
{
    ORNU_ModelManager *manager = proxy_->ORNU_ModelManager_create(nullptr);
    Description description("MvModel", "/models/missing.om");
    description.record.text2 = "x";
    // The count is recorded as it was passed, 3, and the strings are kept although the file cannot
    // be read.
    EXPECT_EQ(proxy_->ORNU_ModelManager_loadFromModelDescriptions(manager, &description.record, 3),
              npu_host::kLoadUnreadableFile);
    npu_host::SeenModelDescription seen = npu_host::LastModelDescription();
    EXPECT_TRUE(seen.seen);
    EXPECT_EQ(seen.count, 3);
    EXPECT_EQ(seen.text2, "x");
    proxy_->ORNU_ModelManager_destroy(manager);
}

// One way for a load to fail: what is wrong with the description or the file, and the code and
// message that must come back.
struct LoadFailure {
    // Becomes the suffix of the test name, so it has to be unique among the cases and may hold
    // only letters, digits and underscores.
    const char *name;
    std::function<void(Description &)> change;   // spoils the description
    std::string modelText;                      // written at /models/m.om
    int result;
    const char *error;                          // a part of LastLoadError
};

// GoogleTest finds this overload through the namespace of the type and prints the case name in
// place of the raw bytes of the struct.
void PrintTo(const LoadFailure &c, std::ostream *os)
{
    *os << c.name;
}

// The parameter interface is mixed in because NpuTest already brings the test base class;
// TestWithParam would add a second one.
class NpuLoadFailure : public NpuTest, public testing::WithParamInterface<LoadFailure> {};

TEST_P(NpuLoadFailure, ReturnsItsCodeAndLoadsNothing)
{
    const LoadFailure &failure = GetParam();
    // The file and the folder are set up for every case, and the description decides which of them
    // is used.
    WriteModel("/models/m.om", failure.modelText);
    std::filesystem::create_directories(root_ + "/models/folder.om");
    ORNU_ModelManager *manager = proxy_->ORNU_ModelManager_create(nullptr);
    Description description("MvModel", "/models/m.om");
    // Runs on a description that is complete so far, so each case differs from a working load in a
    // single point.
    failure.change(description);
    EXPECT_EQ(proxy_->ORNU_ModelManager_loadFromModelDescriptions(manager, &description.record, 1),
              failure.result);
    // Looks for a fragment only, so a case can leave out the parts of the message it does not care
    // about.
    EXPECT_NE(npu_host::LastLoadError().find(failure.error), std::string::npos) << npu_host::LastLoadError();
    EXPECT_EQ(npu_host::Live().loadedModels, 0);
    EXPECT_EQ(proxy_->ORNU_ModelManager_getModelTensorInfo(manager, "MvModel"), nullptr);
    proxy_->ORNU_ModelManager_destroy(manager);
}

// A valid model, so cases that use it can fail only through their description.
const char kGood[] = "output 1 2 2 2\nengine zero\n";

// Errors in the text of a model carry the line number: in malformed_file the engine is on the
// second line, hence "m.om:2:". A missing engine line belongs to no line, so that message has the
// file name alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, NpuLoadFailure,
    testing::Values(
        LoadFailure{"null_name", [](Description &d) { d.record.modelName = nullptr; }, kGood,
                    npu_host::kLoadBadArguments, "no description, or no name or path"},
        LoadFailure{"null_path", [](Description &d) { d.record.modelPath = nullptr; }, kGood,
                    npu_host::kLoadBadArguments, "no name or path"},
        LoadFailure{"missing_file", [](Description &d) { d.record.modelPath = "/models/none.om"; }, kGood,
                    npu_host::kLoadUnreadableFile, "/models/none.om: cannot be read"},
        LoadFailure{"empty_path", [](Description &d) { d.record.modelPath = ""; }, kGood,
                    npu_host::kLoadUnreadableFile, "cannot be read"},
        LoadFailure{"folder_instead_of_file", [](Description &d) { d.record.modelPath = "/models/folder.om"; },
                    kGood, npu_host::kLoadUnreadableFile, "folder.om: cannot be read"},
        LoadFailure{"malformed_file", [](Description &) {}, "output 1 2 2 2\nengine one\n",
                    npu_host::kLoadMalformedFile, "/models/m.om:2: unknown engine 'one'"},
        LoadFailure{"file_without_engine", [](Description &) {}, "output 1 2 2 2\n", npu_host::kLoadMalformedFile,
                    "m.om: no engine line"}),
    [](const testing::TestParamInfo<LoadFailure> &info) { return info.param.name; });

TEST_F(NpuLoad, LoadChecksManagerArrayAndCount)
{
    WriteModel("/models/m.om", kGood);
    Description description("MvModel", "/models/m.om");
    ORNU_ModelManager *manager = proxy_->ORNU_ModelManager_create(nullptr);
    // With a live manager, a missing array and a count of 0 or -1 are all bad arguments. A manager
    // that is null, unknown or destroyed gives kLoadNoManager instead.
    EXPECT_EQ(proxy_->ORNU_ModelManager_loadFromModelDescriptions(manager, nullptr, 1), npu_host::kLoadBadArguments);
    EXPECT_EQ(proxy_->ORNU_ModelManager_loadFromModelDescriptions(manager, &description.record, 0),
              npu_host::kLoadBadArguments);
    EXPECT_EQ(proxy_->ORNU_ModelManager_loadFromModelDescriptions(manager, &description.record, -1),
              npu_host::kLoadBadArguments);
    EXPECT_EQ(proxy_->ORNU_ModelManager_loadFromModelDescriptions(nullptr, &description.record, 1),
              npu_host::kLoadNoManager);
    int notAManager = 0;
    EXPECT_EQ(proxy_->ORNU_ModelManager_loadFromModelDescriptions(
                  reinterpret_cast<ORNU_ModelManager *>(&notAManager), &description.record, 1),
              npu_host::kLoadNoManager);
    // Only the made-up handle is counted here; the null manager before it is not.
    EXPECT_EQ(npu_host::Misuse().unknownHandles, 1);
    EXPECT_EQ(npu_host::Live().loadedModels, 0);
    proxy_->ORNU_ModelManager_destroy(manager);
    // The same description that is otherwise valid now fails because its manager is gone, and this
    // counts as use after destroy.
    EXPECT_EQ(proxy_->ORNU_ModelManager_loadFromModelDescriptions(manager, &description.record, 1),
              npu_host::kLoadNoManager);
    EXPECT_EQ(npu_host::Misuse().useAfterDestroy, 1);
    EXPECT_EQ(npu_host::Live().loadedModels, 0);
    AcceptMisuse();
}

TEST_F(NpuLoad, OnlyTheFirstOfSeveralDescriptionsIsLoaded)
{
    WriteModel("/models/a.om", kTwoInOneOut);
    // The second path names a file that is never written. If that record were loaded too, the call
    // could not return kLoadOk.
    Description descriptions[2] = {Description("A", "/models/a.om"), Description("B", "/models/none.om")};
    // The call reads a plain array of records, so each record is copied out of its Description
    // wrapper first.
    ORNU_ModelDescription records[2] = {descriptions[0].record, descriptions[1].record};
    ORNU_ModelManager *manager = proxy_->ORNU_ModelManager_create(nullptr);
    EXPECT_EQ(proxy_->ORNU_ModelManager_loadFromModelDescriptions(manager, records, 2), npu_host::kLoadOk);
    ORNU_ModelTensorInfo *info = proxy_->ORNU_ModelManager_getModelTensorInfo(manager, "A");
    ASSERT_NE(info, nullptr);
    proxy_->ORNU_ModelManager_releaseModelTensorInfo(info);
    EXPECT_EQ(proxy_->ORNU_ModelManager_getModelTensorInfo(manager, "B"), nullptr);
    DropManager(manager);
}

TEST_F(NpuLoad, DisModelLoadsOnlyWhereTheEngineIsBuilt)
{
    // The text is valid in every build. Whether the engine behind it exists is decided at compile
    // time by NPU_HOST_HAS_DIS.
    WriteModel("/models/dis.om", "input 1 1 16 16\ninput 1 1 16 16\noutput 1 2 16 16\nengine dis fast\n");
    ORNU_ModelManager *manager = proxy_->ORNU_ModelManager_create(nullptr);
    Description description("MvModel", "/models/dis.om");
    // Kept in a variable so that the call stands once, ahead of the two sets of expectations.
    int result = proxy_->ORNU_ModelManager_loadFromModelDescriptions(manager, &description.record, 1);
#if NPU_HOST_HAS_DIS
    EXPECT_EQ(result, npu_host::kLoadOk) << npu_host::LastLoadError();
#else
    EXPECT_EQ(result, npu_host::kLoadEngineUnavailable);
    EXPECT_NE(npu_host::LastLoadError().find("needs OpenCV"), std::string::npos) << npu_host::LastLoadError();
#endif
    // Used in both builds. Where the engine is unavailable the manager holds no model, and only
    // the manager itself is left to remove.
    DropManager(manager);
}

TEST_F(NpuLoad, ResolvesAbsoluteDevicePathsUnderTheHostRoot)
{
    EXPECT_EQ(npu_host::HostRoot(), root_);
    // Only paths that start with a slash are moved under the root; relative and empty ones come
    // back unchanged.
    EXPECT_EQ(npu_host::ResolvePath("/vendor/x.om"), root_ + "/vendor/x.om");
    EXPECT_EQ(npu_host::ResolvePath("relative/x.om"), "relative/x.om");
    EXPECT_EQ(npu_host::ResolvePath(""), "");
    // Trailing slashes are cut off when the root is set, so the resolved path has a single slash
    // where the two parts meet.
    npu_host::SetHostRoot(root_ + "//");
    EXPECT_EQ(npu_host::HostRoot(), root_);
    EXPECT_EQ(npu_host::ResolvePath("/vendor/x.om"), root_ + "/vendor/x.om");
    // With an empty root, device paths are used exactly as they are.
    npu_host::SetHostRoot("");
    EXPECT_EQ(npu_host::ResolvePath("/vendor/x.om"), "/vendor/x.om");
    // Puts the fixture's own root back after the two changes above.
    npu_host::SetHostRoot(root_);
}

TEST_F(NpuLoad, ModelFilesAreReadFromUnderTheRootOnly)
{
    // The same device path under two roots names two different files.
    const std::string otherRoot = scratch_ + "/other";
    // The two files differ in their size, 9 by 9 here and 5 by 5 under root_, so the width shows
    // which of them was read.
    npu_test::WriteText(otherRoot + "/m.om", "output 1 2 9 9\nengine zero\n");
    WriteModel("/m.om", "output 1 2 5 5\nengine zero\n");
    ORNU_ModelManager *manager = proxy_->ORNU_ModelManager_create(nullptr);
    Description description("M", "/m.om");
    // The path is resolved during the load, so the root has to be switched before it.
    npu_host::SetHostRoot(otherRoot);
    ASSERT_EQ(proxy_->ORNU_ModelManager_loadFromModelDescriptions(manager, &description.record, 1),
              npu_host::kLoadOk);
    // Switched back before the query on purpose: the shapes were taken at the load, so the width
    // is still 9 and not 5.
    npu_host::SetHostRoot(root_);
    ORNU_ModelTensorInfo *info = proxy_->ORNU_ModelManager_getModelTensorInfo(manager, "M");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->outputShapes[0].w, 9);
    proxy_->ORNU_ModelManager_releaseModelTensorInfo(info);
    DropManager(manager);
}

// A model of the system together with the shapes it must report and the kind of buffer its inputs
// accept.
struct SystemModel {
    const char *path;
    // Both inputs are expected to have this shape.
    ORNU_TensorShape input;
    ORNU_TensorShape output;
    bool imageInputs;   // RGB image buffers; otherwise float tensors
};

// Makes GoogleTest print the device path for a failing case.
void PrintTo(const SystemModel &c, std::ostream *os)
{
    *os << c.path;
}

class NpuSystemModel : public NpuTest, public testing::WithParamInterface<SystemModel> {};

// The build writes the system's model files into its host root.
TEST_P(NpuSystemModel, BuildHostRootHoldsIt)
{
    // Leaves the fixture's scratch root for the one the build has filled, whose path is compiled
    // in through MV_HOST_ROOT.
    npu_host::SetHostRoot(MV_HOST_ROOT);
    ORNU_ModelManager *manager = proxy_->ORNU_ModelManager_create(nullptr);
    Description description("MvModel", GetParam().path);
    // Stops the test with the load error, since nothing below makes sense without the model.
    ASSERT_EQ(proxy_->ORNU_ModelManager_loadFromModelDescriptions(manager, &description.record, 1),
              npu_host::kLoadOk)
        << npu_host::LastLoadError();
    ORNU_ModelTensorInfo *info = proxy_->ORNU_ModelManager_getModelTensorInfo(manager, "MvModel");
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->inputCount, 2);
    ASSERT_EQ(info->outputCount, 1);
    const ORNU_TensorShape &in = GetParam().input;
    const ORNU_TensorShape &out = GetParam().output;
    for (int i = 0; i < 2; ++i) {
        const ORNU_TensorShape &s = info->inputShapes[i];
        EXPECT_EQ((std::vector<int>{s.n, s.c, s.h, s.w}), (std::vector<int>{in.n, in.c, in.h, in.w}));
    }
    const ORNU_TensorShape &s = info->outputShapes[0];
    EXPECT_EQ((std::vector<int>{s.n, s.c, s.h, s.w}), (std::vector<int>{out.n, out.c, out.h, out.w}));
    proxy_->ORNU_ModelManager_releaseModelTensorInfo(info);

    // Its inputs take the kind the library makes for them, and only that,
    // though an image of the input's samples per pixel would fit its shape.
    const ORNU_ImageFormat format = in.c == 3 ? ORNU_IMAGE_FORMAT_RGB888 : ORNU_IMAGE_FORMAT_GRAY8;
    // Makes two inputs of the chosen kind and an output, runs the model, destroys all three and
    // returns the code. The manager stays loaded, so the lambda can be called once for each kind.
    auto run = [&](bool images) {
        std::vector<ORNU_TensorBuffer *> inputs;
        for (int i = 0; i < 2; ++i) {
            // An image takes its channels from the format, so only height and width are passed,
            // while a tensor is given all four dimensions of the shape.
            inputs.push_back(images ? reinterpret_cast<ORNU_TensorBuffer *>(
                                          proxy_->ORNU_ImageBuffer_create(1, in.h, in.w, format))
                                    : proxy_->ORNU_TensorBuffer_create(in.n, in.c, in.h, in.w));
        }
        ORNU_TensorBuffer *output = proxy_->ORNU_TensorBuffer_create(out.n, out.c, out.h, out.w);
        // The result is saved first because the buffers still have to be destroyed before
        // returning.
        const int result = proxy_->ORNU_ModelManager_runModel(manager, inputs.data(), 2, &output, 1, 200, "MvModel");
        for (ORNU_TensorBuffer *tensor : {inputs[0], inputs[1], output}) {
            proxy_->ORNU_TensorBuffer_destroy(tensor);
        }
        return result;
    };
    EXPECT_EQ(run(GetParam().imageInputs), npu_host::kRunOk);
    // The other kind is refused although the number of samples agrees: an input of 3 by 576 by 768
    // has 1,327,104 samples as an image and as a tensor, but they take up a different number of
    // bytes.
    EXPECT_EQ(run(!GetParam().imageInputs), npu_host::kRunWrongSize);
    DropManager(manager);
    npu_host::SetHostRoot(root_);
}

// The names come from the index: 0 gives "fov", anything else "qbhd". A third model would need a
// name of its own, since GoogleTest does not accept duplicates.
INSTANTIATE_TEST_SUITE_P(
    Models, NpuSystemModel,
    testing::Values(SystemModel{"/vendor/etc/camera/cnnmodel/motionvector/MotionVector_fov.om", {1, 3, 576, 768},
                                {1, 2, 576, 768}, true},
                    SystemModel{"/vendor/etc/camera/cnnmodel/motionvector/MotionVector_qbhd.om",
                                {1, 1, 1120, 1472}, {1, 2, 1120, 1472}, false}),
    [](const testing::TestParamInfo<SystemModel> &info) { return info.index == 0 ? "fov" : "qbhd"; });

} // namespace
