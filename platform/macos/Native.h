// What the macOS implementation's files share: conversions between the
// platform's objects and the frameworks' own, and the wrappers' factories.
// Objective-C++ only; the system's classes are spelt with a leading ::.
#pragma once

#import <AVFAudio/AVFAudio.h>
#import <AppKit/AppKit.h>
#import <AudioToolbox/AudioToolbox.h>
#import <Foundation/Foundation.h>

#if __has_include(<CoreAudioKit/AUViewController.h>)
#import <CoreAudioKit/AUViewController.h>
#else
// CoreAudioKit's addition to AUAudioUnit, for SDK copies without its headers.
@interface AUAudioUnit (OstrelViewControllerRequest)
- (void)requestViewControllerWithCompletionHandler:(void (^) (NSViewController* viewController))completionHandler;
@end
#endif

#include "OstrelPlatform/AudioToolbox/AUAudioUnit.h"
#include "OstrelPlatform/Foundation/NSDictionary.h"

#include <optional>
#include <string>

namespace platform {

/** A framework object for a platform value graph (dictionaries, arrays,
    strings, numbers, data; a dictionary from wrapDictionary as it came), or
    nil for anything else. */
id nativeObject (const NSObject* object);
/** The platform value graph of a framework object, or null for a class
    outside dictionaries, arrays, strings, numbers and data. */
StrongRef<NSObject> platformObject (id object);
StrongRef<NSError> platformError (::NSError* error);
/** The string's UTF-8 bytes, all of them (NUL included); none when it holds
    what UTF-8 cannot (a lone surrogate). */
std::optional<std::string> utf8String (::NSString* string);
/** Nil when `text` is not UTF-8. */
::NSString* nativeString (const std::string& text);
/** A platform dictionary carrying a Foundation one unconverted: nativeObject
    gives back the very same object graph. */
StrongRef<NSDictionary> wrapDictionary (::NSDictionary* dictionary);

/** Observes `keyPath` of a system object through Foundation's key-value observing. */
StrongRef<NSKeyValueObservation> observeNative (id object, const std::string& keyPath, std::function<void ()> handler);

StrongRef<AUAudioUnit> wrapAudioUnit (::AUAudioUnit* unit);
/** The system's unit behind a wrapper of wrapAudioUnit's; nil for any other object. */
::AUAudioUnit* nativeAudioUnit (const NSObject* object);
StrongRef<AUAudioUnitBusArray> wrapBusses (::AUAudioUnitBusArray* busses);
StrongRef<NSViewController> wrapViewController (::NSViewController* controller);
/** A platform view standing for a view of the system's (the host's, or the rack's). */
StrongRef<NSView> wrapNativeView (::NSView* view);

} // namespace platform
