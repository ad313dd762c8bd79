// The factory and its class records, as a host sees them through the module.
#include "support/Bundle.h"

#include "host/Strings.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>

using namespace Steinberg;
using testing_support::loadBundle;

namespace {

// One row of kExpected, read at the same index as the factory's class list. The class id is kept
// both as hex text and as raw bytes, so a mistake in printing it can't hide a mistake in storing
// it.
struct ExpectedClass
{
	const char* name;
	const char* subCategories;
	const char* cidHex;
	uint8_t firstBytes[4];
};

// Row order is the factory's order. EachClassCreatesItsVariant and the lookup of class 3 in
// ReferenceCountLifecycle count on it too, so a class inserted in the middle means changing all
// three.
const ExpectedClass kExpected[] = {
    {"Ostrel", "Instrument|Synth", "4B459C3514F045659D6F0D95C4FACD5E", {0x4B, 0x45, 0x9C, 0x35}},
    {"Ostrel FX", "Fx|Generator", "6487BB046CFA498CADEF1FFA271C88D4", {0x64, 0x87, 0xBB, 0x04}},
    {"Ostrel 16ch", "Instrument|Synth", "100A2AD8EC29480FA3DA68BA2B2B00BB", {0x10, 0x0A, 0x2A, 0xD8}},
    {"Ostrel FX 16ch", "Fx|Generator", "6F6F4CE56C0D4DCC953AF578A04E8E8F", {0x6F, 0x6F, 0x4C, 0xE5}},
};

// Loads the module without the host library, to watch the factory's own counts.
struct RawModule
{
	// A failed dlopen leaves every pointer at its null default, and so does dlsym for a name it
	// can't find. Tests therefore assert the pointers before calling through them.
	RawModule ()
	{
		// RTLD_NOW resolves undefined functions here, so a missing one fails the load and not some
		// later call. RTLD_LOCAL keeps the module's symbols from satisfying other libraries'
		// lookups.
		handle = dlopen (host::moduleBinaryPath (testing_support::bundlePath ()).c_str (), RTLD_NOW | RTLD_LOCAL);
		if (!handle)
			return;
		entry = reinterpret_cast<bool (*) (void*)> (dlsym (handle, "ModuleEntry"));
		exit = reinterpret_cast<bool (*) ()> (dlsym (handle, "ModuleExit"));
		bundleEntry = reinterpret_cast<bool (*) (void*)> (dlsym (handle, "bundleEntry"));
		bundleExit = reinterpret_cast<bool (*) ()> (dlsym (handle, "bundleExit"));
		getFactory = reinterpret_cast<IPluginFactory* (*) ()> (dlsym (handle, "GetPluginFactory"));
	}
	~RawModule ()
	{
		// The handle is null when the load failed, and then there is nothing to close. Factory
		// pointers must be released before this point, since their code may be unmapped here.
		if (handle)
			dlclose (handle);
	}
	void* handle = nullptr;
	bool (*entry) (void*) = nullptr;
	bool (*exit) () = nullptr;
	bool (*bundleEntry) (void*) = nullptr;
	bool (*bundleExit) () = nullptr;
	IPluginFactory* (*getFactory) () = nullptr;
};

} // namespace

TEST (Factory, InformationNamesVendorAndUnicode)
{
	auto module = loadBundle ();
	const host::FactoryRecord info = module->factoryInfo ();
	EXPECT_EQ (info.vendor, "tavok");
	EXPECT_EQ (info.url, "https://ostrel.example.org");
	EXPECT_EQ (info.email, "mailto:support@ostrel.example.org");
	// 16 is PFactoryInfo::kUnicode (1 << 4), with no other flag beside it.
	EXPECT_EQ (info.flags, 16);
}

TEST (Factory, ListsTheFourClassesInOrder)
{
	auto module = loadBundle ();
	const auto classes = module->classes ();
	// Fatal on purpose: the loop below indexes four entries and would read past a shorter list.
	ASSERT_EQ (classes.size (), 4u);
	for (size_t i = 0; i < 4; ++i)
	{
		SCOPED_TRACE (kExpected[i].name);
		const host::ClassRecord& c = classes[i];
		EXPECT_EQ (c.name, kExpected[i].name);
		EXPECT_EQ (c.category, "Audio Module Class");
		EXPECT_EQ (c.subCategories, kExpected[i].subCategories);
		EXPECT_EQ (c.version, "0.80.0.1");
		EXPECT_EQ (c.sdkVersion, "VST 3.7.2");
		EXPECT_EQ (c.vendor, "");
		// This is PClassInfo::kManyInstances: the host may create as many instances as it likes.
		EXPECT_EQ (c.cardinality, 0x7FFFFFFF);
		EXPECT_EQ (c.classFlags, 0u);
		EXPECT_EQ (c.cidHex (), kExpected[i].cidHex);
		// Each word most significant byte first, never in the words' memory order.
		EXPECT_EQ (0, std::memcmp (c.cid.data (), kExpected[i].firstBytes, 4));
	}
}

TEST (Factory, ThreeInfoVersionsAgree)
{
	auto module = loadBundle ();
	// The wide records need IPluginFactory3. It derives from IPluginFactory2, so getClassInfo2 is
	// reached through the same pointer.
	FUnknownPtr<IPluginFactory3> factory3 (module->factory ());
	ASSERT_TRUE (factory3);
	for (int32 i = 0; i < 4; ++i)
	{
		PClassInfo info;
		PClassInfo2 info2;
		PClassInfoW infoW;
		ASSERT_EQ (module->factory ()->getClassInfo (i, &info), kResultOk);
		ASSERT_EQ (factory3->getClassInfo2 (i, &info2), kResultOk);
		ASSERT_EQ (factory3->getClassInfoUnicode (i, &infoW), kResultOk);
		// Compared as 16 raw bytes because an id may hold a zero: the third class's ends in 2B 2B
		// 00 BB, where a string comparison would stop early.
		EXPECT_EQ (0, std::memcmp (info.cid, info2.cid, 16));
		EXPECT_EQ (0, std::memcmp (info.cid, infoW.cid, 16));
		EXPECT_STREQ (info.name, info2.name);
		// The name is UTF-16 in the wide record and must be converted first; subCategories is
		// 8-bit in both records and compares directly.
		EXPECT_EQ (host::toUTF8 (infoW.name), info.name);
		EXPECT_STREQ (infoW.subCategories, info2.subCategories);
		EXPECT_EQ (host::toUTF8 (infoW.sdkVersion), "VST 3.7.2");
	}
}

TEST (Factory, BadIndexLeavesTheRecordUntouched)
{
	auto module = loadBundle ();
	FUnknownPtr<IPluginFactory3> factory3 (module->factory ());
	// One below the range, the first past the last class (valid indexes are 0 to 3), and one far
	// beyond.
	for (int32 index : {-1, 4, 1000})
	{
		PClassInfo2 info2;
		// The record opens with the class id, and none of the four ids starts with AB. A first
		// byte still at AB therefore means neither a class nor zeros were written there.
		std::memset (&info2, 0xAB, sizeof info2);
		EXPECT_NE (factory3->getClassInfo2 (index, &info2), kResultOk);
		EXPECT_EQ (reinterpret_cast<uint8_t*> (&info2)[0], 0xAB);
		PClassInfoW infoW;
		std::memset (&infoW, 0xAB, sizeof infoW);
		EXPECT_NE (factory3->getClassInfoUnicode (index, &infoW), kResultOk);
		EXPECT_EQ (reinterpret_cast<uint8_t*> (&infoW)[0], 0xAB);
	}
	EXPECT_EQ (module->factory ()->getClassInfo (0, nullptr), kInvalidArgument);
	EXPECT_EQ (module->factory ()->getFactoryInfo (nullptr), kInvalidArgument);
}

TEST (Factory, CreateInstanceRefusesUnknownClassOrInterface)
{
	auto module = loadBundle ();
	IPluginFactory* factory = module->factory ();
	const auto classes = module->classes ();
	// A non-null start value makes the null check below meaningful: it passes only if
	// createInstance itself cleared the pointer. The value is set again before later calls because
	// each refusal resets it.
	void* obj = reinterpret_cast<void*> (0x1);

	TUID unknown = {};
	EXPECT_EQ (factory->createInstance (unknown, Vst::IComponent::iid, &obj), kNoInterface);
	EXPECT_EQ (obj, nullptr);

	obj = reinterpret_cast<void*> (0x1);
	const TUID unknownInterface = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
	// The id goes in as its 16 raw bytes behind a string pointer type, not as hex text.
	auto cid = reinterpret_cast<FIDString> (classes[0].cid.data ());
	EXPECT_EQ (factory->createInstance (cid, unknownInterface, &obj), kNoInterface);
	EXPECT_EQ (obj, nullptr);

	obj = reinterpret_cast<void*> (0x1);
	// A null class id is answered like an unknown class, and the result is still cleared. A null
	// result pointer, below, is a bad argument instead.
	EXPECT_EQ (factory->createInstance (nullptr, Vst::IComponent::iid, &obj), kNoInterface);
	EXPECT_EQ (obj, nullptr);
	EXPECT_EQ (factory->createInstance (cid, Vst::IComponent::iid, nullptr), kInvalidArgument);
}

TEST (Factory, EachClassCreatesItsVariant)
{
	auto module = loadBundle ();
	struct Case { int inputs; int outputs; };
	// Audio bus counts in factory order: the instruments have no input bus, the effects have as
	// many inputs as outputs, and the 16ch classes have eight buses where the others have one.
	const Case cases[] = {{0, 1}, {1, 1}, {0, 8}, {8, 8}};
	const auto classes = module->classes ();
	for (size_t i = 0; i < 4; ++i)
	{
		SCOPED_TRACE (classes[i].name);
		// Scoped to one pass, so each plug-in is gone before the next is made, and before the
		// module it came from.
		host::Plugin plugin (*module, classes[i]);
		plugin.initialize ();
		EXPECT_EQ (plugin.component ()->getBusCount (Vst::kAudio, Vst::kInput), cases[i].inputs);
		EXPECT_EQ (plugin.component ()->getBusCount (Vst::kAudio, Vst::kOutput), cases[i].outputs);
	}
}

TEST (Factory, ReferenceCountLifecycle)
{
	RawModule raw;
	ASSERT_TRUE (raw.handle);
	ASSERT_TRUE (raw.entry && raw.exit && raw.getFactory);
	ASSERT_TRUE (raw.entry (raw.handle));

	// GetPluginFactory hands out the same object and adds a reference for its caller, so two calls
	// need two releases.
	IPluginFactory* first = raw.getFactory ();
	IPluginFactory* second = raw.getFactory ();
	ASSERT_NE (first, nullptr);
	EXPECT_EQ (first, second);
	// Two references now: the first release leaves one, the second destroys it.
	EXPECT_EQ (first->release (), 1u);
	EXPECT_EQ (second->release (), 0u);

	// A fresh factory starts again at one reference and lists the same classes.
	IPluginFactory* again = raw.getFactory ();
	ASSERT_NE (again, nullptr);
	// Reaching 2 here shows that the new factory was handed out with a count of 1.
	EXPECT_EQ (again->addRef (), 2u);
	EXPECT_EQ (again->release (), 1u);
	ASSERT_EQ (again->countClasses (), 4);
	PClassInfo info;
	ASSERT_EQ (again->getClassInfo (3, &info), kResultOk);
	EXPECT_STREQ (info.name, "Ostrel FX 16ch");
	EXPECT_EQ (again->release (), 0u);

	EXPECT_TRUE (raw.exit ());
}

TEST (ModuleEntry, EntriesAndExitsNest)
{
	RawModule raw;
	ASSERT_TRUE (raw.handle);
	ASSERT_TRUE (raw.bundleEntry && raw.bundleExit);
	// Nothing has been entered yet, so the exit is refused. Two entries and two exits follow, one
	// of each kind, and once they are spent both exits return false again.
	EXPECT_FALSE (raw.exit ()) << "an exit without an entry";
	EXPECT_TRUE (raw.entry (raw.handle));
	EXPECT_TRUE (raw.bundleEntry (nullptr));
	EXPECT_TRUE (raw.exit ());
	EXPECT_TRUE (raw.bundleExit ());
	EXPECT_FALSE (raw.bundleExit ());
	EXPECT_FALSE (raw.exit ());
}

TEST (ModuleLoad, ClearErrorsForBadBundles)
{
	EXPECT_THROW (host::Module::load ("/nonexistent/Nothing.vst3"), host::HostError);
	try
	{
		// This folder exists but holds no module, a different failure from the missing path above.
		// The message is checked to tell the two apart.
		host::Module::load (testing::TempDir ());
		FAIL () << "a folder without a module binary loaded";
	}
	catch (const host::HostError& e)
	{
		EXPECT_NE (std::string (e.what ()).find ("no module binary"), std::string::npos) << e.what ();
	}
	auto module = loadBundle ();
	EXPECT_THROW (module->findClass ("Ostrel 32ch"), host::HostError);
}
