#ifndef MIVO_ECHO_H
#define MIVO_ECHO_H
/* The acoustic echo canceller as a small C interface: one handle per canceller, mono 32-bit float samples at one
 * rate, one 10 ms chunk (rate / 100 samples) per call. The far end (what the loudspeakers play) goes in through
 * mivo_echo_render, the near end (the microphone) through mivo_echo_capture, which cleans it in place.
 *
 * Every call but create and destroy returns the processor's status: 0 when the chunk was processed, a negative
 * webrtc-audio-processing error otherwise (the values of AudioProcessing::Error), or MIVO_ECHO_REFUSED when the
 * bridge itself refused the call.
 *
 * Thread rule: one handle is used by one thread at a time; different handles are independent. */
#ifdef __cplusplus
extern "C" {
#endif

typedef struct mivo_echo mivo_echo;

enum {
    MIVO_ECHO_OK = 0,
    MIVO_ECHO_REFUSED = -1,
    /* The most samples of one chunk: 10 ms at 48,000 Hz. */
    MIVO_ECHO_MAX_CHUNK = 480
};

/* A canceller for `rate` Hz with echo cancellation and the high-pass filter on; NULL when the processor cannot be
 * built (an unsupported rate among them). */
mivo_echo* mivo_echo_create(int rate);
/* Releases the processor and frees the handle; NULL is accepted and ignored. */
void mivo_echo_destroy(mivo_echo* handle);
/* Samples per chunk of this handle (rate / 100). */
int mivo_echo_chunk(const mivo_echo* handle);
/* Hands one far-end chunk (read only; copied) to the processor. Refused when the chunk is longer than
 * MIVO_ECHO_MAX_CHUNK samples. */
int mivo_echo_render(mivo_echo* handle, const float* chunk);
/* Cleans one near-end chunk in place. */
int mivo_echo_capture(mivo_echo* handle, float* chunk);
/* Switches echo cancellation on (non-zero) or off; nothing happens when it already is so. */
int mivo_echo_set_cancel(mivo_echo* handle, int on);
/* Whether echo cancellation is on. */
int mivo_echo_cancelling(const mivo_echo* handle);

#ifdef __cplusplus
}
#endif
#endif
