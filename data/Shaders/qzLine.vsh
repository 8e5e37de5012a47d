// Debug draw vertices: position through "ViewProj" (stored as the engine keeps matrices, so a
// point multiplies it from the left), with the vertex's own colour.
#define COMPILE_TARGET vs_1_1
float4x4 ViewProj;
struct VS_OUT {
    float4 pos : POSITION;
    float4 col : COLOR0;
};
VS_OUT main(float4 pos : POSITION, float4 col : COLOR0) {
    VS_OUT o;
    o.pos = mul(float4(pos.xyz, 1), ViewProj);
    o.col = col;
    return o;
}
