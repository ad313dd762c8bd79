/*
 * Builds the preset list, the root unit that refers to it and the program-change parameter, all
 * tied together by kProgramParameterId. The order of `names` sets the program indices.
 */
#include "parameters/ProgramList.h"

#include "parameters/ParameterIds.h"
#include "parameters/Text.h"

namespace tavok {

using namespace Steinberg;
using namespace Steinberg::Vst;

void registerProgramList (EditControllerEx1& controller, ParameterContainer& parameters, const std::vector<std::string>& names)
{
	String128 text {};
	copyToUTF16 ("Factory Presets", text, 128);
	IPtr<ProgramList> list = owned (new ProgramList (text, kProgramParameterId, kRootUnitId));
	for (const std::string& name : names)
	{
		copyToUTF16 (name, text, 128);
		list->addProgram (text);
	}
	copyToUTF16 ("Root", text, 128);
	controller.addUnit (new Unit (text, kRootUnitId, kNoParentUnitId, kProgramParameterId));
	// The controller keeps the list; the container owns the parameter.
	controller.addProgramList (list.get ());
	// `list` gives up its own reference when the function returns; this one stands for the
	// controller's hold on the list.
	list->addRef ();
	parameters.addParameter (list->getParameter ());
}

} // namespace tavok
