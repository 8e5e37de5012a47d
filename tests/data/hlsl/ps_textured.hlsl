#define COMPILE_TARGET ps_1_1
texture DiffuseTex;
sampler2D DiffuseSampler = sampler_state {
    Texture = <DiffuseTex>;
    MinFilter = Linear;
    MagFilter = Linear;
};
float4 main(float2 uv : TEXCOORD0, float4 col : COLOR0) : COLOR {
    return tex2D(DiffuseSampler, uv) * col;
}
