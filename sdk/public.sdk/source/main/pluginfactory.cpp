// Stand-in for the VST 3 SDK's class factory (see sdk/README.md).
#include "public.sdk/source/main/pluginfactory.h"

#include <cstring>
#include <new>

// Keeps a module's list of classes and creates objects from it by class id. Registration takes
// class data in one of three layouts and stores it twice in an entry, with 8-bit and with 16-bit
// strings, so the info queries can copy fields out without converting text. Creation walks the
// same list, calls the stored function and asks the new object for the wanted interface. The list
// has no lock, so registration and removal must not overlap with queries. The constructor leaves
// the global pointer alone; whoever creates the factory has to set it.
Steinberg::IPluginFactory* gPluginFactory = nullptr;

namespace Steinberg {
namespace {

// Converts zero-terminated UTF-8 into a zero-terminated UTF-16 field of `capacity` units,
// cutting at a code-point boundary. Malformed bytes become U+FFFD.
void utf8To16 (const char8* in, char16* out, size_t capacity)
{
	// The capacity includes the terminator and must be at least 1, because the closing zero is
	// written in any case.
	size_t n = 0;
	auto bytes = reinterpret_cast<const unsigned char*> (in);
	while (*bytes && n + 1 < capacity)
	{
		uint32 cp = 0xFFFD;
		int extra = 0;
		if (*bytes < 0x80) { cp = *bytes; }
		else if ((*bytes & 0xE0) == 0xC0) { cp = *bytes & 0x1F; extra = 1; }
		else if ((*bytes & 0xF0) == 0xE0) { cp = *bytes & 0x0F; extra = 2; }
		else if ((*bytes & 0xF8) == 0xF0) { cp = *bytes & 0x07; extra = 3; }
		++bytes;
		// A byte that is no continuation is not consumed, so a terminator inside a cut-off
		// sequence still stops the outer loop. C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
		for (int i = 0; i < extra; ++i, ++bytes)
		{
			if ((*bytes & 0xC0) != 0x80) { cp = 0xFFFD; break; }
			cp = (cp << 6) | (*bytes & 0x3F);
		}
		if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
			cp = 0xFFFD;
		if (cp >= 0x10000)
		{
			// A pair needs two units plus the terminator, so it is dropped whole if it doesn't
			// fit; with a capacity of 64 the last possible start is n = 61.
			if (n + 2 >= capacity)
				break;
			// U+1F600 leaves 0xF600 here: the upper ten bits, 0x3D, give 0xD83D and the lower ten,
			// 0x200, give 0xDE00.
			cp -= 0x10000;
			out[n++] = static_cast<char16> (0xD800 + (cp >> 10));
			out[n++] = static_cast<char16> (0xDC00 + (cp & 0x3FF));
		}
		else
			out[n++] = static_cast<char16> (cp);
	}
	out[n] = 0;
}

// Converts zero-terminated UTF-16 into a zero-terminated UTF-8 field of `capacity` bytes,
// cutting at a code-point boundary.
void utf16To8 (const char16* in, char8* out, size_t capacity)
{
	size_t n = 0;
	while (*in)
	{
		uint32 cp = *in++;
		// Reading the unit after a high surrogate stays in bounds: at worst it is the terminator,
		// which fails the range test and leaves a lone half.
		if (cp >= 0xD800 && cp <= 0xDBFF && *in >= 0xDC00 && *in <= 0xDFFF)
			cp = 0x10000 + ((cp - 0xD800) << 10) + (*in++ - 0xDC00);
		else if (cp >= 0xD800 && cp <= 0xDFFF)
			cp = 0xFFFD;
		char8 buf[4];
		size_t len = 0;
		if (cp < 0x80) { buf[len++] = static_cast<char8> (cp); }
		else if (cp < 0x800)
		{
			buf[len++] = static_cast<char8> (0xC0 | (cp >> 6));
			buf[len++] = static_cast<char8> (0x80 | (cp & 0x3F));
		}
		else if (cp < 0x10000)
		{
			buf[len++] = static_cast<char8> (0xE0 | (cp >> 12));
			buf[len++] = static_cast<char8> (0x80 | ((cp >> 6) & 0x3F));
			buf[len++] = static_cast<char8> (0x80 | (cp & 0x3F));
		}
		else
		{
			buf[len++] = static_cast<char8> (0xF0 | (cp >> 18));
			buf[len++] = static_cast<char8> (0x80 | ((cp >> 12) & 0x3F));
			buf[len++] = static_cast<char8> (0x80 | ((cp >> 6) & 0x3F));
			buf[len++] = static_cast<char8> (0x80 | (cp & 0x3F));
		}
		// Encoding into buf first gives the length before out is touched. Three bytes at n = 61
		// with a capacity of 64 would leave no room for the zero, so the text ends at 61.
		if (n + len >= capacity)
			break;
		std::memcpy (out + n, buf, len);
		n += len;
	}
	out[n] = 0;
}

template <size_t N, size_t M>
void copy8 (char8 (&dest)[N], const char8 (&src)[M])
{
	// Equal sizes let the whole field be copied; a source that fills its field loses its last
	// character to the forced zero.
	static_assert (N == M);
	std::memcpy (dest, src, N);
	dest[N - 1] = 0;
}

} // namespace

CPluginFactory::CPluginFactory (const PFactoryInfo& info) : factoryInfo (info)
{
	FUNKNOWN_CTOR
}

CPluginFactory::~CPluginFactory ()
{
	// Another factory may have become the current one, and destroying this one must leave that
	// pointer in place.
	if (gPluginFactory == this)
		gPluginFactory = nullptr;
	FUNKNOWN_DTOR
}

IMPLEMENT_REFCOUNT (CPluginFactory)

tresult PLUGIN_API CPluginFactory::queryInterface (const TUID _iid, void** obj)
{
	if (!obj)
		return kInvalidArgument;
	QUERY_INTERFACE (_iid, obj, IPluginFactory::iid, IPluginFactory)
	QUERY_INTERFACE (_iid, obj, IPluginFactory2::iid, IPluginFactory2)
	QUERY_INTERFACE (_iid, obj, IPluginFactory3::iid, IPluginFactory3)
	QUERY_INTERFACE (_iid, obj, FUnknown::iid, IPluginFactory)
	*obj = nullptr;
	return kNoInterface;
}

bool CPluginFactory::addEntry (const ClassEntry& entry)
{
	// Refusing a null function here lets createInstance call it unchecked. Duplicate ids are
	// accepted and counted, but createInstance stops at the first match.
	if (!entry.createFunc)
		return false;
	try
	{
		classes.push_back (entry);
	}
	catch (...)
	{
		return false;
	}
	return true;
}

bool CPluginFactory::registerClass (const PClassInfo* info, CreateFunc createFunc, void* context)
{
	if (!info)
		return false;
	PClassInfo2 info2 (info->cid, info->cardinality, info->category, info->name, 0, nullptr,
	                   nullptr, nullptr, nullptr);
	return registerClass (&info2, createFunc, context);
}

bool CPluginFactory::registerClass (const PClassInfo2* info, CreateFunc createFunc, void* context)
{
	if (!info)
		return false;
	ClassEntry entry;
	entry.info8 = *info;
	// The id and both category fields have the same type in the two layouts and are copied as
	// bytes; the four text fields need widening.
	std::memcpy (entry.info16.cid, info->cid, sizeof (TUID));
	entry.info16.cardinality = info->cardinality;
	copy8 (entry.info16.category, info->category);
	utf8To16 (info->name, entry.info16.name, PClassInfo::kNameSize);
	entry.info16.classFlags = info->classFlags;
	copy8 (entry.info16.subCategories, info->subCategories);
	utf8To16 (info->vendor, entry.info16.vendor, PClassInfoW::kVendorSize);
	utf8To16 (info->version, entry.info16.version, PClassInfoW::kVersionSize);
	utf8To16 (info->sdkVersion, entry.info16.sdkVersion, PClassInfoW::kVersionSize);
	entry.createFunc = createFunc;
	entry.context = context;
	return addEntry (entry);
}

bool CPluginFactory::registerClass (const PClassInfoW* info, CreateFunc createFunc, void* context)
{
	if (!info)
		return false;
	ClassEntry entry;
	entry.info16 = *info;
	std::memcpy (entry.info8.cid, info->cid, sizeof (TUID));
	entry.info8.cardinality = info->cardinality;
	copy8 (entry.info8.category, info->category);
	// UTF-8 can need more bytes than UTF-16 needs units, so info8 may hold a shorter name than
	// info16: in 64 bytes, 40 times U+00E9 is cut after 31.
	utf16To8 (info->name, entry.info8.name, PClassInfo::kNameSize);
	entry.info8.classFlags = info->classFlags;
	copy8 (entry.info8.subCategories, info->subCategories);
	utf16To8 (info->vendor, entry.info8.vendor, PClassInfo2::kVendorSize);
	utf16To8 (info->version, entry.info8.version, PClassInfo2::kVersionSize);
	utf16To8 (info->sdkVersion, entry.info8.sdkVersion, PClassInfo2::kVersionSize);
	entry.createFunc = createFunc;
	entry.context = context;
	return addEntry (entry);
}

bool CPluginFactory::isClassRegistered (const FUID& cid) const
{
	for (const auto& entry : classes)
		if (FUnknownPrivate::iidEqual (entry.info8.cid, cid.toTUID ()))
			return true;
	return false;
}

void CPluginFactory::removeAllClasses ()
{
	classes.clear ();
}

// The result points into the vector, so use it before a registration or removal can move or
// destroy the entry.
const CPluginFactory::ClassEntry* CPluginFactory::entryAt (int32 index) const
{
	if (index < 0 || index >= static_cast<int32> (classes.size ()))
		return nullptr;
	return &classes[static_cast<size_t> (index)];
}

tresult PLUGIN_API CPluginFactory::getFactoryInfo (PFactoryInfo* info)
{
	if (!info)
		return kInvalidArgument;
	*info = factoryInfo;
	return kResultOk;
}

int32 PLUGIN_API CPluginFactory::countClasses ()
{
	return static_cast<int32> (classes.size ());
}

tresult PLUGIN_API CPluginFactory::getClassInfo (int32 index, PClassInfo* info)
{
	const ClassEntry* entry = entryAt (index);
	if (!info || !entry)
		return kInvalidArgument;
	std::memcpy (info->cid, entry->info8.cid, sizeof (TUID));
	info->cardinality = entry->info8.cardinality;
	copy8 (info->category, entry->info8.category);
	copy8 (info->name, entry->info8.name);
	return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfo2 (int32 index, PClassInfo2* info)
{
	const ClassEntry* entry = entryAt (index);
	if (!info || !entry)
		return kInvalidArgument;
	*info = entry->info8;
	return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfoUnicode (int32 index, PClassInfoW* info)
{
	const ClassEntry* entry = entryAt (index);
	if (!info || !entry)
		return kInvalidArgument;
	*info = entry->info16;
	return kResultOk;
}

tresult PLUGIN_API CPluginFactory::setHostContext (FUnknown* /*context*/)
{
	return kNotImplemented;
}

tresult PLUGIN_API CPluginFactory::createInstance (FIDString cid, FIDString _iid, void** obj)
{
	if (!obj)
		return kInvalidArgument;
	*obj = nullptr;
	if (!cid || !_iid)
		return kNoInterface;
	// The cid argument is compared as a raw 16-byte id, not as text.
	for (const auto& entry : classes)
	{
		if (!FUnknownPrivate::iidEqual (entry.info8.cid, cid))
			continue;
		try
		{
			FUnknown* instance = entry.createFunc (entry.context);
			if (!instance)
				return kOutOfMemory;
			// The query takes a reference for the caller and the release drops the one from
			// creation. On success the caller's remains; on failure the release lets the unused
			// object go.
			tresult result = instance->queryInterface (_iid, obj);
			instance->release ();
			if (result != kResultOk)
			{
				*obj = nullptr;
				return kNoInterface;
			}
			return kResultOk;
		}
		catch (...)
		{
			*obj = nullptr;
			return kOutOfMemory;
		}
	}
	return kNoInterface;
}

} // namespace Steinberg
