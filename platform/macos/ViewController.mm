// The rack's view controller, as the system delivers it.
#include "Native.h"

namespace platform {
namespace {

class NativeViewController final : public NSViewController
{
public:
	explicit NativeViewController (::NSViewController* controller)
	: NSViewController (wrapNativeView (controller.view).get ()), controller (controller)
	{
	}

	CGSize preferredContentSize () const override
	{
		const NSSize size = controller.preferredContentSize;
		return CGSizeMake (size.width, size.height);
	}

	void setPreferredContentSize (CGSize size) override { controller.preferredContentSize = NSMakeSize (size.width, size.height); }

	StrongRef<NSKeyValueObservation> observeValueForKeyPath (std::string keyPath, std::function<void ()> handler) override
	{
		return observeNative (controller, keyPath, std::move (handler));
	}

private:
	::NSViewController* controller;
};

} // namespace

StrongRef<NSViewController> wrapViewController (::NSViewController* controller)
{
	return StrongRef<NSViewController>::adopt (new NativeViewController (controller));
}

} // namespace platform
