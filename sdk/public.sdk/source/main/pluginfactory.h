// Stand-in for the VST 3 SDK's class factory (see sdk/README.md).
#pragma once

#include "pluginterfaces/base/ipluginbase.h"

#include <vector>

namespace Steinberg {

/** Class factory of a plug-in module: holds the factory information and the
    registered classes, and creates instances of them by class id. */
class CPluginFactory : public IPluginFactory3
{
public:
	using CreateFunc = FUnknown* (*)(void* context);

	explicit CPluginFactory (const PFactoryInfo& info);
	virtual ~CPluginFactory ();

	bool registerClass (const PClassInfo* info, CreateFunc createFunc, void* context = nullptr);
	bool registerClass (const PClassInfo2* info, CreateFunc createFunc, void* context = nullptr);
	bool registerClass (const PClassInfoW* info, CreateFunc createFunc, void* context = nullptr);
	bool isClassRegistered (const FUID& cid) const;
	void removeAllClasses ();

	DECLARE_FUNKNOWN_METHODS

	//---IPluginFactory---
	tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) SMTG_OVERRIDE;
	int32 PLUGIN_API countClasses () SMTG_OVERRIDE;
	tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) SMTG_OVERRIDE;
	tresult PLUGIN_API createInstance (FIDString cid, FIDString _iid, void** obj) SMTG_OVERRIDE;

	//---IPluginFactory2---
	tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) SMTG_OVERRIDE;

	//---IPluginFactory3---
	tresult PLUGIN_API getClassInfoUnicode (int32 index, PClassInfoW* info) SMTG_OVERRIDE;
	tresult PLUGIN_API setHostContext (FUnknown* context) SMTG_OVERRIDE;

protected:
	struct ClassEntry
	{
		PClassInfo2 info8;
		PClassInfoW info16;
		CreateFunc createFunc = nullptr;
		void* context = nullptr;
	};

	bool addEntry (const ClassEntry& entry);
	const ClassEntry* entryAt (int32 index) const;

	PFactoryInfo factoryInfo;
	std::vector<ClassEntry> classes;
};

} // namespace Steinberg

/** The module's one current factory; null while none exists. */
extern Steinberg::IPluginFactory* gPluginFactory;
