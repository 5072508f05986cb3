/*
 * Passes sound calls on to soundPlayer: the player starts voices, while its mixer handles stopping
 * and volume, addressing a voice by the VoiceId that starting it returned.
 */
#include "kestrum/kestrum.h"
#include "sound_player.h"

namespace vok {

VoiceId Kestrum::PlaySound(const Sound& sound, const PlayOptions& options) { return soundPlayer->Play(sound, options); }

VoiceId Kestrum::PlayMusic(const Music& music, const PlayOptions& options) {
    return soundPlayer->PlayMusic(music, options);
}

// The voice fades out rather than ending at once.
void Kestrum::StopVoice(VoiceId voice) { soundPlayer->GetMixer().Stop(voice); }

void Kestrum::StopAllSounds() { soundPlayer->GetMixer().StopAll(); }

void Kestrum::SetVoiceVolume(VoiceId voice, float volume) { soundPlayer->GetMixer().SetVoiceVolume(voice, volume); }

void Kestrum::SetMasterVolume(float volume) { soundPlayer->GetMixer().SetMasterVolume(volume); }

}  // namespace vok
