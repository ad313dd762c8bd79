// Blocks: the platform's closures. A heap block is a counted object that
// keeps what it captured alive for its own lifetime; calling it never
// allocates. A stack block refers to a closure on the caller's stack and is
// valid only during the call it is passed to.
#pragma once

#include "OstrelPlatform/Foundation/NSObject.h"
#include "OstrelPlatform/Foundation/StrongRef.h"

#include <functional>
#include <type_traits>
#include <utility>

namespace platform {

template <typename Signature>
class Block;

template <typename R, typename... Args>
class Block<R (Args...)> : public NSObject
{
public:
	template <typename F>
	explicit Block (F&& function) : function (std::forward<F> (function)) {}

	R operator() (Args... args) const { return function (std::forward<Args> (args)...); }
	const char* className () const override { return "NSBlock"; }

private:
	std::function<R (Args...)> function;
};

/** Makes a heap block from a closure; what the closure captures lives as long as the block. */
template <typename Signature, typename F>
StrongRef<Block<Signature>> makeBlock (F&& function)
{
	return makeStrong<Block<Signature>> (std::forward<F> (function));
}

template <typename Signature>
class StackBlock;

template <typename R, typename... Args>
class StackBlock<R (Args...)>
{
public:
	template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, StackBlock>>>
	StackBlock (F& function)
	: target (static_cast<void*> (&function))
	, invoke ([] (void* f, Args... args) -> R { return (*static_cast<F*> (f)) (std::forward<Args> (args)...); })
	{
	}

	R operator() (Args... args) const { return invoke (target, std::forward<Args> (args)...); }

private:
	void* target;
	R (*invoke) (void*, Args...);
};

} // namespace platform
