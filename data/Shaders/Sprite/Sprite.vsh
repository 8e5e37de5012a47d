// Sprite vertices arrive in clip space with a texture coordinate and a colour.
#define COMPILE_TARGET vs_1_1
struct VS_OUT {
    float4 pos : POSITION;
    float2 uv : TEXCOORD0;
    float4 col : COLOR0;
};
VS_OUT main(float4 pos : POSITION, float2 uv : TEXCOORD0, float4 col : COLOR0) {
    VS_OUT o;
    o.pos = float4(pos.xyz, 1);
    o.uv = uv;
    o.col = col;
    return o;
}
