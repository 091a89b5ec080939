/*
 * Plays one clip on the calling thread, polling mode() without a pause of its own.
 */
#include "speech/MediaDevice.h"

#include <QString>

void PlayWav(MediaDevice& device, const QString& path)
{
    device.setFileName(path);
    device.open();
    device.play();
    while (device.mode() == MediaDevice::kModePlaying) {
    }
    device.stop();
    device.close();
}
