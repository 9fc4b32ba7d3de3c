#version 450 core
in vec3 worldNormal;
in vec2 surfaceCoord;
// Towards the light, in world space, and the ambient and diffuse shares.
layout(location = 2) uniform vec3 lightDirection;
layout(location = 3) uniform vec2 ambientDiffuse;
layout(binding = 0) uniform sampler2D surface;
out vec4 fragment;

void main() {
  float facing = max(dot(normalize(worldNormal), lightDirection), 0.0);
  float light = ambientDiffuse.x + ambientDiffuse.y * facing;
  fragment = vec4(texture(surface, surfaceCoord).rgb * light, 1.0);
}
