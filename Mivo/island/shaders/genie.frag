#version 440
// The genie's pixel step: the page darkened as it is pulled, its outline softened, faded out near the mouth.
layout(location = 0) in vec2 uv;
layout(location = 1) in float pull;
layout(location = 0) out vec4 fragColor;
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
layout(binding = 1) uniform sampler2D source;

void main()
{
    vec4 c = texture(source, uv);
    vec2 fw = max(abs(dFdx(uv)) + abs(dFdy(uv)), vec2(0.00001));
    vec2 d = min(uv, 1.0 - uv) / fw;
    float edge = clamp(min(d.x, d.y) + 0.5, 0.0, 1.0);
    float fade = edge * (1.0 - smoothstep(0.93, 1.0, pull));
    vec3 rgb = c.rgb * (1.0 - 0.3 * smoothstep(0.4, 1.0, pull));
    fragColor = vec4(rgb, c.a) * fade * qt_Opacity;
}
