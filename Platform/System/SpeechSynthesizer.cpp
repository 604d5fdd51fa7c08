/*
 * Creates speech synthesizers. make calls the factory given to setFactory, kept process-wide
 * behind a lock, and builds an espeak synthesizer when none is set (an empty factory brings that
 * back). installSayStandIn maps "/usr/bin/say" in the tool map to the path sayStandInPath returns.
 */
#include "Platform/System/SpeechSynthesizer.h"

#include "Platform/Foundation/LockedValue.h"
#include "Platform/Foundation/SharedInstance.h"
#include "Platform/Foundation/ToolMap.h"
#include "Platform/System/EspeakSpeechSynthesizer.h"

namespace SystemPlatform {

namespace {

// The factory tests install, if any.
Foundation::LockedValue<SpeechSynthesizer::Factory>& installedFactory()
{
    static Foundation::SharedInstance<Foundation::LockedValue<SpeechSynthesizer::Factory>> factory;
    return factory.get();
}

} // namespace

std::unique_ptr<SpeechSynthesizer> SpeechSynthesizer::make()
{
    // The factory is copied out first, so it runs outside the lock.
    const Factory factory = installedFactory().get();
    return factory ? factory() : std::make_unique<EspeakSpeechSynthesizer>();
}

void SpeechSynthesizer::setFactory(Factory factory) { installedFactory().set(std::move(factory)); }

std::string SpeechSynthesizer::sayStandInPath() { return Foundation::ToolMap::standIn("say"); }

void SpeechSynthesizer::installSayStandIn() { Foundation::ToolMap::set("/usr/bin/say", sayStandInPath()); }

} // namespace SystemPlatform
