sampler2D Tex0;
bool Desaturate;
float4 Weights[3];
static const float3 Luma = float3(0.299, 0.587, 0.114);
float4 main(float2 uv : TEXCOORD0) : COLOR {
    float4 c = tex2D(Tex0, uv);
    if (Desaturate) {
        c.rgb = dot(c.rgb, Luma);
    }
    return c * Weights[0] + Weights[1] * Weights[2].x;
}
