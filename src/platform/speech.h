#pragma once

#include <QString>
#include <memory>

namespace velora {

// Speaks a text without waiting for it to be heard.
class SpeechEngine {
public:
    virtual ~SpeechEngine() = default;
    // False when the text could not be handed over; nothing is reported.
    virtual bool speakAsync(const QString &text) = 0;

    // espeak-ng with its default voice, rate and language. A machine without
    // sound output gives an engine that speaks nothing and never blocks.
    static std::unique_ptr<SpeechEngine> system();
};

} // namespace velora
