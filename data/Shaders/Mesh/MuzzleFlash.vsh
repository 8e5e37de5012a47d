// Muzzle-flash vertices: position and colour; the colour is the flash's, scaled by
// "AlphaFader", how bright the weapon has it burn, for adding.
#define COMPILE_TARGET vs_1_1
float4x4 World;
float4x4 ViewProj;
float AlphaFader;
struct VS_OUT {
    float4 pos : POSITION;
    float4 col : COLOR0;
};
VS_OUT main(float4 pos : POSITION, float4 col : COLOR0) {
    VS_OUT o;
    float4 world = mul(float4(pos.xyz, 1), World);
    o.pos = mul(world, ViewProj);
    o.col = float4(col.rgb * (col.a * saturate(AlphaFader)), 1);
    return o;
}
