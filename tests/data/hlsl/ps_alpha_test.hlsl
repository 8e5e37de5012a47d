sampler2D Tex0;
float AlphaRef;
float4 main(float2 uv : TEXCOORD0) : COLOR {
    float4 c = tex2D(Tex0, uv);
    clip(c.a - AlphaRef);
    return c;
}
