#version 450 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 texCoord;
layout(location = 0) uniform mat4 model;
layout(location = 1) uniform mat4 viewProjection;
out vec3 worldNormal;
out vec2 surfaceCoord;

void main() {
  worldNormal = mat3(model) * normal;
  surfaceCoord = texCoord;
  gl_Position = viewProjection * model * vec4(position, 1.0);
}
