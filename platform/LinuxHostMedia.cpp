// Audio output, camera and microphone over SDL.
#include <SDL3/SDL.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/LinuxHost.h"

namespace Veltrane::Platform {

namespace LinuxHostMediaDetail {

// Longest block handed to a fill or sample callback at once. Larger requests
// are served in pieces, so buffer sizes never follow a device's figures blindly.
constexpr int32_t kMaxOutputFrames = 4096;
constexpr int32_t kMaxInputSamples = 16384;

class SdlCamera final : public CameraCapture {
public:
    explicit SdlCamera(SDL_Camera* handle) : camera(handle) {}
    ~SdlCamera() override {
        if (camera) SDL_CloseCamera(camera);
    }

    bool IsPermissionGranted() override {
        if (!camera) return false;
        return SDL_GetCameraPermissionState(camera) >= 0;
    }

    bool ReadFrame(std::vector<uint8_t>& outPixels, int32_t& outWidth, int32_t& outHeight, uint64_t& counter) override {
        std::lock_guard<std::mutex> guard(lock);
        if (!camera) return false;
        SDL_Surface* newest = nullptr;
        while (SDL_Surface* frame = SDL_AcquireCameraFrame(camera, nullptr)) {
            if (newest) SDL_ReleaseCameraFrame(camera, newest);
            newest = frame;
        }
        if (newest) {
            SDL_Surface* converted = SDL_ConvertSurface(newest, SDL_PIXELFORMAT_RGBA32);
            SDL_ReleaseCameraFrame(camera, newest);
            if (converted) {
                const int w = converted->w, h = converted->h;
                if (w > 0 && h > 0 && converted->pixels && converted->pitch >= w * 4) {
                    width = w;
                    height = h;
                    const size_t row = static_cast<size_t>(w) * 4;
                    pixels.resize(row * static_cast<size_t>(h));
                    const auto* source = static_cast<const uint8_t*>(converted->pixels);
                    for (int y = 0; y < h; ++y) {
                        std::memcpy(pixels.data() + row * static_cast<size_t>(y),
                                    source + static_cast<size_t>(converted->pitch) * y, row);
                    }
                    ++frameCount;
                }
                SDL_DestroySurface(converted);
            }
        }
        if (frameCount == 0 || frameCount == counter) return false;
        outPixels = pixels;
        outWidth = width;
        outHeight = height;
        counter = frameCount;
        return true;
    }

private:
    SDL_Camera* camera;
    std::mutex lock;
    std::vector<uint8_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    uint64_t frameCount = 0;
};

class SdlMicrophone final : public MicrophoneCapture {
public:
    SdlMicrophone(MicrophoneCallback callback, int32_t rate) : sampleCallback(std::move(callback)), sampleRate(rate) {}
    ~SdlMicrophone() override {
        // The stream goes first: its callback uses the buffer and the callback.
        if (stream) SDL_DestroyAudioStream(stream);
    }

    bool IsOpen() override { return stream != nullptr; }
    int32_t GetSampleRate() override { return sampleRate; }
    int32_t GetChannelCount() override { return 1; }

    static void SDLCALL OnAudioInput(void* userdata, SDL_AudioStream* source, int available, int) {
        auto* self = static_cast<SdlMicrophone*>(userdata);
        while (available >= 4) {
            const int samples = std::min(available / 4, kMaxInputSamples);
            self->buffer.resize(static_cast<size_t>(samples));
            // Whole samples only, so the read fits the buffer.
            const int got = SDL_GetAudioStreamData(source, self->buffer.data(), samples * 4);
            if (got <= 3) return;
            if (self->sampleCallback) self->sampleCallback(self->buffer.data(), got / 4, 1);
            available -= got;
        }
    }

    MicrophoneCallback sampleCallback;
    int32_t sampleRate;
    SDL_AudioStream* stream = nullptr;
    std::vector<float> buffer;
};

}  // namespace LinuxHostMediaDetail

int ChooseCameraFormat(const std::vector<CameraFormat>& formats, int32_t width, int32_t height, int32_t fps) {
    int best = -1;
    int64_t bestCost = 0;
    for (size_t i = 0; i < formats.size(); ++i) {
        const CameraFormat& format = formats[i];
        int64_t cost = std::llabs(static_cast<int64_t>(width) - format.width) +
                       std::llabs(static_cast<int64_t>(height) - format.height);
        if (fps > 0) {
            const int64_t rate = format.rateDenominator > 0 ? format.rateNumerator / format.rateDenominator : 0;
            cost += 8 * std::llabs(static_cast<int64_t>(fps) - rate);
        }
        if (best < 0 || cost < bestCost) {
            best = static_cast<int>(i);
            bestCost = cost;
        }
    }
    return best;
}

void LinuxHost::OnAudioOutput(void* userdata, SDL_AudioStream* stream, int additionalAmount, int) {
    auto* context = static_cast<AudioContext*>(userdata);
    if (additionalAmount < 8) return;
    int32_t frames = additionalAmount / 8;
    while (frames > 0) {
        const int32_t n = std::min(frames, LinuxHostMediaDetail::kMaxOutputFrames);
        context->buffer.resize(static_cast<size_t>(n) * 2);
        if (context->fill) {
            context->fill(context->buffer.data(), n);
        } else {
            std::fill(context->buffer.begin(), context->buffer.end(), 0.0f);
        }
        SDL_PutAudioStreamData(stream, context->buffer.data(), n * 8);
        frames -= n;
    }
}

int32_t LinuxHost::GetAudioSampleRate() { return outputSampleRate.load(); }

std::vector<CameraInfo> LinuxHost::ListCameras() {
    std::vector<CameraInfo> result;
    int count = 0;
    SDL_CameraID* cameras = SDL_GetCameras(&count);
    if (!cameras) return result;
    for (int i = 0; i < count; ++i) {
        CameraInfo info;
        const char* name = SDL_GetCameraName(cameras[i]);
        info.name = name ? std::string(name) : "Camera " + std::to_string(i + 1);
        info.frontFacing = SDL_GetCameraPosition(cameras[i]) == SDL_CAMERA_POSITION_FRONT_FACING;
        result.push_back(std::move(info));
    }
    SDL_free(cameras);
    return result;
}

std::unique_ptr<CameraCapture> LinuxHost::OpenCamera(const std::string& name, int32_t width, int32_t height,
                                                     int32_t fps) {
    int count = 0;
    SDL_CameraID* cameras = SDL_GetCameras(&count);
    if (!cameras) return nullptr;
    if (count <= 0) {
        SDL_free(cameras);
        return nullptr;
    }
    SDL_CameraID chosen = cameras[0];
    for (int i = 0; i < count; ++i) {
        const char* cameraName = SDL_GetCameraName(cameras[i]);
        if (cameraName && name == cameraName) {
            chosen = cameras[i];
            break;
        }
    }
    SDL_free(cameras);

    SDL_Camera* handle = nullptr;
    int formatCount = 0;
    SDL_CameraSpec** specs = SDL_GetCameraSupportedFormats(chosen, &formatCount);
    if (specs && formatCount > 0) {
        std::vector<CameraFormat> formats;
        for (int i = 0; i < formatCount; ++i) {
            formats.push_back(
                {specs[i]->width, specs[i]->height, specs[i]->framerate_numerator, specs[i]->framerate_denominator});
        }
        const int best = ChooseCameraFormat(formats, width, height, fps);
        handle = SDL_OpenCamera(chosen, specs[best]);
    } else {
        handle = SDL_OpenCamera(chosen, nullptr);
    }
    SDL_free(specs);
    if (!handle) return nullptr;
    return std::make_unique<LinuxHostMediaDetail::SdlCamera>(handle);
}

std::vector<std::string> LinuxHost::ListMicrophones() {
    std::vector<std::string> result;
    int count = 0;
    SDL_AudioDeviceID* devices = SDL_GetAudioRecordingDevices(&count);
    if (!devices) return result;
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(devices[i]);
        result.push_back(name ? std::string(name) : "Microphone " + std::to_string(i + 1));
    }
    SDL_free(devices);
    return result;
}

std::unique_ptr<MicrophoneCapture> LinuxHost::OpenMicrophone(const std::string& name, int32_t sampleRate,
                                                             MicrophoneCallback callback) {
    SDL_AudioDeviceID device = SDL_AUDIO_DEVICE_DEFAULT_RECORDING;
    int count = 0;
    if (SDL_AudioDeviceID* devices = SDL_GetAudioRecordingDevices(&count)) {
        for (int i = 0; i < count; ++i) {
            const char* deviceName = SDL_GetAudioDeviceName(devices[i]);
            if (deviceName && name == deviceName) device = devices[i];
        }
        SDL_free(devices);
    }
    auto microphone =
        std::make_unique<LinuxHostMediaDetail::SdlMicrophone>(std::move(callback), sampleRate < 1 ? 44100 : sampleRate);
    SDL_AudioSpec spec{SDL_AUDIO_F32LE, 1, microphone->sampleRate};
    microphone->stream =
        SDL_OpenAudioDeviceStream(device, &spec, &LinuxHostMediaDetail::SdlMicrophone::OnAudioInput, microphone.get());
    if (!microphone->stream) return nullptr;
    SDL_ResumeAudioStreamDevice(microphone->stream);
    return microphone;
}

}  // namespace Veltrane::Platform
