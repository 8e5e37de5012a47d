// Sprite quads: pixel positions through the renderer's "World" matrix to clip space, with
// their colour and texture coordinates.
#define COMPILE_TARGET vs_2_0
float4x4 World;
float OffsetX;
float OffsetY;
struct VS_OUT {
    float4 pos : POSITION;
    float4 col : COLOR0;
    float2 uv : TEXCOORD0;
};
VS_OUT main(float4 pos : POSITION, float4 col : COLOR0, float2 uv : TEXCOORD0) {
    VS_OUT o;
    o.pos = mul(float4(pos.x + OffsetX, pos.y + OffsetY, 0, 1), World);
    o.col = col;
    o.uv = uv;
    return o;
}
