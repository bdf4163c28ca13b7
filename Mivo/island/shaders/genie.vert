#version 440
// The genie's vertex step: the grid point (u, v) of the page moved into the funnel towards the mouth.
layout(location = 0) in vec4 qt_Vertex;
layout(location = 1) in vec2 qt_MultiTexCoord0;
layout(location = 0) out vec2 uv;
layout(location = 1) out float pull;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 viewSize;
    vec2 pageOrigin;
    vec2 pageSize;
    vec2 mouth;
    float mouthWidth;
    float t;
};

void main()
{
    float u = qt_MultiTexCoord0.x;
    float v = qt_MultiTexCoord0.y;
    float bottom = pageOrigin.y;
    float restY = bottom + (1.0 - v) * pageSize.y;
    float target = mouth.y;
    float targetW = 0.82 * mouthWidth;
    float bend = smoothstep(0.0, 0.42, t);
    float s = clamp((t - 0.28) / 0.72, 0.0, 1.0);
    float slide = s * s * (3.0 - 2.0 * s);
    float y = min(restY + slide * (target - bottom), target);
    float k = clamp((y - bottom) / max(target - bottom, 1.0), 0.0, 1.0);
    float g = pow(k * k * (3.0 - 2.0 * k), 1.35) * bend;
    float cx = mix(pageOrigin.x + pageSize.x / 2.0, mouth.x, g);
    float w = mix(pageSize.x, targetW, g);
    float x = cx + (u - 0.5) * w;
    uv = vec2(u, v);
    pull = g;
    // The item covers the view with y growing down.
    gl_Position = qt_Matrix * vec4(x, viewSize.y - y, 0.0, 1.0);
}
