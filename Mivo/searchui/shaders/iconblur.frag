#version 440
// The icon swap's blur: a Gaussian of `radius` points over the indicator's picture, in one pass of 7 × 7 taps
// (the indicators are a few points across, so one pass costs nothing). `step` is one point in texture units.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 step;
    float radius;
};
layout(binding = 1) uniform sampler2D source;

void main()
{
    if (radius < 0.01) {
        fragColor = texture(source, qt_TexCoord0) * qt_Opacity;
        return;
    }
    // Taps a third of the radius apart reach the radius; sigma half the radius.
    float spacing = radius / 3.0;
    float sigma = max(radius / 2.0, 0.001);
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int y = -3; y <= 3; ++y) {
        for (int x = -3; x <= 3; ++x) {
            vec2 offset = vec2(float(x), float(y)) * spacing;
            float w = exp(-dot(offset, offset) / (2.0 * sigma * sigma));
            sum += texture(source, qt_TexCoord0 + offset * step) * w;
            total += w;
        }
    }
    fragColor = sum / total * qt_Opacity;
}
