/*
 * Wraps espeak-ng behind SpeechEngine. Each engine shares one process-wide initialisation for
 * playback, remembers whether it succeeded, and queues UTF-8 text for speaking.
 */
#include "platform/speech.h"

#include <espeak-ng/speak_lib.h>

#include <mutex>

namespace velora {

namespace {

class EspeakEngine final : public SpeechEngine {
public:
    EspeakEngine()
    {
        // The library keeps one global state; initialise it once per process.
        static std::once_flag once;
        static bool ready = false;
        // Only a positive return from initialisation counts as ready.
        std::call_once(once, [] { ready = espeak_Initialize(AUDIO_OUTPUT_PLAYBACK, 0, nullptr, 0) > 0; });
        m_ready = ready;
    }

    bool speakAsync(const QString &text) override
    {
        if (!m_ready || text.isEmpty())
            return false;
        const QByteArray utf8 = text.toUtf8();
        // The length adds 1 to include the terminating zero that constData supplies.
        return espeak_Synth(utf8.constData(), static_cast<size_t>(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                            espeakCHARS_UTF8, nullptr, nullptr) == EE_OK;
    }

private:
    bool m_ready = false;
};

} // namespace

std::unique_ptr<SpeechEngine> SpeechEngine::system()
{
    return std::make_unique<EspeakEngine>();
}

} // namespace velora
