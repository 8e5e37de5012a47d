// Glow vertices: position and colour; the colour is the lamp's, scaled by its alpha (the glow's
// falloff towards the rim) and by "ColorFade", how far the lamp is lit, for adding.
#define COMPILE_TARGET vs_1_1
float4x4 World;
float4x4 ViewProj;
float ColorFade;
struct VS_OUT {
    float4 pos : POSITION;
    float4 col : COLOR0;
};
VS_OUT main(float4 pos : POSITION, float4 col : COLOR0) {
    VS_OUT o;
    float4 world = mul(float4(pos.xyz, 1), World);
    o.pos = mul(world, ViewProj);
    o.col = float4(col.rgb * (col.a * saturate(ColorFade)), 1);
    return o;
}
