// A corner of the water sheet, raised to the water height by World.
#define COMPILE_TARGET vs_1_1
float4x4 World;
float4x4 ViewProj;
struct VS_OUT {
    float4 pos : POSITION;
    float depth : TEXCOORD0;
};
VS_OUT main(float4 pos : POSITION) {
    VS_OUT o;
    o.pos = mul(mul(float4(pos.xyz, 1), World), ViewProj);
    o.depth = o.pos.w;
    return o;
}
