#version 450 core
out vec4 fragment;

void main() {
  fragment = vec3(1.0, 0.5, 0.0);
}
